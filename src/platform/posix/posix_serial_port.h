// The serial port on a POSIX terminal device: raw termios at the configured framing, opened
// exclusively, read on the user-interface thread where the pump finds the descriptor
// readable (Pump::WatchReadable), and watched for modem-line changes by a thread of its own.
// Each read goes at once to the part every port shares (platform/common/serial_port_core.h):
// the bounded receive buffer, which hands the bytes to the port's handler one event per byte,
// in arrival order, also inside nested passes, and the modem-line watcher, whose line
// transitions are posted as they are counted.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/common/serial_port_core.h"
#include "platform/posix/posix_modem_line_device.h"
#include "platform/pump.h"
#include "platform/serial_port.h"

namespace kelvane {


class PosixSerialPort final : public SerialPort {
 public:
  // Reads of up to 4 KiB each that one readable wake-up makes at most.
  static constexpr int kReadsPerWake = 16;

  // Events are posted to pump, which must outlive this port.
  explicit PosixSerialPort(Pump& pump);
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;
  ~PosixSerialPort() override;

  // Stores the settings; an open port keeps its settings until it is opened again.
  void Configure(const SerialSettings& settings) override;
  bool IsConfigured() const override;

  // Opens the device the settings name (see SerialDeviceName) and applies the settings.
  // Fails, with a description, when the port is not configured, the device does not exist,
  // is not a terminal or is in use, or the settings cannot be applied. Opening an open port
  // does nothing and succeeds.
  bool Open(std::string* error) override;

  // Stops watching the device and the modem lines, closes the device and drops every event
  // of this opening that has not been handled yet. Closing a closed port does nothing.
  void Close() override;
  bool IsOpen() const override;
  std::string DeviceName() const override;
  std::string DeviceNameFor(const SerialSettings& settings) const override;
  std::string DeviceProblem(const SerialSettings& settings) const override;

  // Writes every byte, waiting out a full output queue for a bounded time. False when the
  // port is not open, the device has vanished, or not every byte could be written.
  bool Write(const std::string& bytes) override;

  bool SetRts(bool high) override;
  bool SetDtr(bool high) override;

  void SetOnEvent(std::function<void(const SerialEvent&)> onEvent) override;

  // True once a read has found the open device vanished (an unplugged adapter, a closed
  // pseudo-terminal master). The port stays open until Close; writes fail meanwhile.
  bool DeviceLost() const;

 private:

  // The pump found the descriptor readable: takes what the device holds and delivers it.
  void ReadAvailable();

  SerialPortCore core_;
  int fd_ = -1;
};

}  // namespace kelvane
