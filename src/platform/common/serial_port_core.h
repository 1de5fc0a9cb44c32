// What the serial ports of every system share around the code that reaches their device: the
// configuration, the handler and the opening its events belong to, each opening's receive
// buffer (receive_buffer.h), its modem-line device and the watcher over it, and whether the
// device went away. A port reads its device its own way and hands each read here; the
// events then reach the handler the same way on every system. User-interface thread only,
// but for DeviceLost.
#pragma once
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/common/line_settings.h"
#include "platform/common/modem_line_device.h"
#include "platform/common/modem_line_watcher.h"
#include "platform/common/receive_buffer.h"
#include "platform/pump.h"
#include "platform/serial_port.h"

namespace kelvane {

class SerialPortCore {
 public:
  // Events are posted to pump, which must outlive this core.
  explicit SerialPortCore(Pump& pump);
  SerialPortCore(const SerialPortCore&) = delete;
  SerialPortCore& operator=(const SerialPortCore&) = delete;
  ~SerialPortCore();

  void Configure(const SerialSettings& settings);
  bool IsConfigured() const;
  const SerialSettings& Settings() const;

  // CheckOpenSettings on the configuration, for the device at `path`.
  bool CheckOpen(const std::string& path, LineSettings* line, std::string* error) const;

  // An opening begins, once its device is open: the events of earlier openings are dropped
  // from now on, the opening gets a receive buffer of its own, the pump runs onReadable in
  // the passes that find `readable` readable, and the modem-line watcher waits on `lines`
  // (the opening's device) on its own thread, posting each transition.
  void BeginOpening(ReadableHandle readable, std::function<void()> onReadable,
                    std::unique_ptr<ModemLineDevice> lines);

  // The opening ends, before its device is closed: the pump's watch ends, the watcher stops,
  // the lines device goes, and nothing the opening received is delivered any more. Ending
  // what has not begun does nothing harmful.
  void EndOpening();

  // The `count` bytes of one read at `data`, without the NUL bytes when the configuration
  // discards them. True when a drain must follow (see EndReadRound).
  bool Take(const char* data, size_t count);

  // The end of a round of reads: a non-empty `lost` is why the device vanished (the watch
  // ends, DeviceLost turns true, and the handler hears of it after the last bytes); then,
  // when `drain` or the loss asks for it, a drain delivers what the round brought.
  void EndReadRound(const std::string& lost, bool drain);

  // True once the open device vanished, until the opening ends. Any thread.
  bool DeviceLost() const;

  // Drives an output line of the opening; false when no opening holds one or it failed.
  bool SetLine(ModemOutputLine line, bool high);

  // Whether the modem-line watcher still runs.
  bool WatchingModemLines() const;

  void SetOnEvent(std::function<void(const SerialEvent&)> onEvent);

 private:
  Pump& pump_;
  SerialSettings settings_;
  bool configured_ = false;
  int watch_ = 0;  // the pump's watch of the opening's readable handle, 0 when none
  std::unique_ptr<ModemLineDevice> lines_;  // declared before the watcher that waits on it
  ModemLineWatcher watcher_;
  std::shared_ptr<PortDelivery> delivery_;
  std::shared_ptr<ReceiveBuffer> received_;  // the current opening's received bytes
  std::atomic<bool> deviceLost_{false};
};

}  // namespace kelvane
