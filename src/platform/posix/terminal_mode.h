// The raw terminal mode that carries bus bytes unchanged in both directions, with the
// framing of the serial line.
#pragma once
#include <termios.h>

#include <string>

#include "platform/common/line_settings.h"

namespace kelvane {

// Turns *mode, the terminal's current settings, into raw mode with the given framing and flow
// control (handshaking 0 none, 1 XON/XOFF, 2 RTS/CTS, 3 both), receiver on, modem control
// lines not gating the open: no echo, no line editing, no signals from characters, no
// translation of CR or LF, input parity not checked so a byte with a parity error arrives as
// received, a break not turned into a NUL byte, one byte enough for a read. False, with
// *error set and *mode unchanged, for a speed or handshaking it cannot express.
bool MakeLineMode(const LineSettings& line, int handshaking, termios* mode, std::string* error);

// Applies MakeLineMode to the open terminal and checks that the driver took the speed and
// the framing. A pseudo-terminal has no wire and always keeps 8 bits without parity: it is
// given those instead of the configured data bits and parity. On failure returns false and
// sets *error.
bool ApplyLineSettings(int fd, const LineSettings& line, int handshaking, std::string* error);

}  // namespace kelvane
