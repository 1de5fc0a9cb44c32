// Setting up, opening and closing the serial port that reaches the bus. Problems are shown
// in message boxes and never end the program.
#pragma once
#include <cstdint>

namespace kelvane {

struct Kelvane;

// Closes the port, then configures it for COM1 to COM5 at 9600,E,8,1 without flow control.
// Any other number is reported, and the port is left unconfigured (and so is never opened).
void InitComPort(Kelvane& form, const int16_t& ComPort);

// Opens the configured port unless it is open; reports a failure.
void OpenComPort(Kelvane& form);

// Closes the port if it is open.
void CloseComPort(Kelvane& form);

}  // namespace kelvane
