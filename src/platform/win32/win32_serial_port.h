// The serial port on Windows: a COM port opened for overlapped I/O at the configured framing,
// read on the user-interface thread (one overlapped read always under way, whose event the
// pump watches: Pump::WatchReadable), and watched for modem-line changes by a thread of its
// own (the portable watcher over Win32ModemLineDevice). Each completed read goes at once to
// the part every port shares (platform/common/serial_port_core.h): the bounded receive
// buffer, which hands the bytes to the port's handler one event per byte, in arrival order,
// also inside nested passes, and the watcher, whose line transitions are posted as they are
// counted.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/common/line_settings.h"
#include "platform/common/serial_port_core.h"
#include "platform/pump.h"
#include "platform/serial_port.h"

namespace kelvane {

// The device-control block fields that the framing and flow control set, apart from the
// rest of the DCB, so that the mapping can be checked on its own.
struct Win32LineMode {
  uint32_t baudRate = 9600;
  uint8_t byteSize = 8;
  uint8_t parity = 0;    // NOPARITY, ODDPARITY, EVENPARITY, MARKPARITY, SPACEPARITY
  uint8_t stopBits = 0;  // ONESTOPBIT, TWOSTOPBITS
  bool outxCtsFlow = false;
  bool rtsHandshake = false;  // RTS_CONTROL_HANDSHAKE instead of RTS_CONTROL_ENABLE
  bool xonXoff = false;       // fOutX and fInX
};

// The mode for the framing and handshaking (0 none, 1 XON/XOFF, 2 RTS/CTS, 3 both). False,
// with *error set, for handshaking outside 0 to 3.
bool MakeWin32LineMode(const LineSettings& line, int handshaking, Win32LineMode* mode,
                       std::string* error);

class Win32SerialPort final : public SerialPort {
 public:
  // Completed reads of up to 4 KiB each that one signal of the read's event collects at most.
  static constexpr int kReadsPerWake = 16;

  // Events are posted to pump, which must outlive this port.
  explicit Win32SerialPort(Pump& pump);
  Win32SerialPort(const Win32SerialPort&) = delete;
  Win32SerialPort& operator=(const Win32SerialPort&) = delete;
  ~Win32SerialPort() override;

  void Configure(const SerialSettings& settings) override;
  bool IsConfigured() const override;

  // Opens the device the settings name (see Win32SerialDeviceName) for exclusive, overlapped
  // use, sets the buffer sizes, the framing (binary; parity generated but not checked, so a
  // byte with a parity error arrives as received; no abort on errors), the timeouts and the
  // output lines, and discards what was received before. NUL bytes are dropped by the reader
  // when NullDiscard is set. Fails, with a description, when the port is not configured, the
  // device cannot be opened or is held by another opener, or the settings cannot be
  // applied. Opening an open port does nothing and succeeds.
  bool Open(std::string* error) override;

  // Ends the read under way and the modem-line watcher, closes the device and drops every
  // event of this opening that has not been handled yet. Closing a closed port does nothing.
  void Close() override;
  bool IsOpen() const override;
  std::string DeviceName() const override;
  std::string DeviceNameFor(const SerialSettings& settings) const override;
  std::string DeviceProblem(const SerialSettings& settings) const override;

  // Writes every byte, waiting at most 1 s plus 2 ms a byte. False when the port is not
  // open, the device has vanished, or not every byte was written in that time.
  bool Write(const std::string& bytes) override;

  bool SetRts(bool high) override;
  bool SetDtr(bool high) override;

  void SetOnEvent(std::function<void(const SerialEvent&)> onEvent) override;

  // Whether the modem-line watcher is still running (it ends at once on a device without
  // modem events). For tests.
  bool WatchingModemLines() const;

 private:

  struct PendingRead;
  // Starts the next overlapped read; false, with the reason, when the device refuses it.
  bool StartRead(std::string* reason);
  // The pump found the read's event signalled: takes what the reads brought and delivers it.
  void OnReadDone();

  SerialPortCore core_;
  void* port_ = nullptr;  // INVALID_HANDLE_VALUE is never stored: nullptr means closed
  void* lock_ = nullptr;  // the named mutex held while open
  std::unique_ptr<PendingRead> read_;  // the read under way and its event, while open
};

// The text of a Windows error code, without the trailing line break, followed by its number.
std::string Win32ErrorText(unsigned long code);

}  // namespace kelvane
