// The modem-control lines of an open Windows serial port: WaitCommEvent (overlapped) for a
// change of CTS, DSR, CD (RLSD) or RI, and EscapeCommFunction for RTS and DTR. Windows keeps
// no transition counters, so this device counts them itself: each completed wait adds one
// transition for every line whose event bit it reports (the driver gathers the events that
// come between two waits into the next one's mask, so a change is not lost between waits,
// though several changes of one line between two waits count as one). A device that cannot
// wait for modem events (Wine's ports on a pseudo-terminal) fails the wait, and the watcher
// built on it ends at once.
#pragma once
#include <cstdint>

#include "platform/common/modem_line_device.h"

namespace kelvane {

// Adds one transition to each counter whose line is named in an event mask of WaitCommEvent
// (EV_CTS, EV_DSR, EV_RLSD, EV_RING).
void AddModemTransitions(uint32_t eventMask, ModemCounters* counters);

class Win32ModemLineDevice final : public ModemLineDevice {
 public:
  // Works on `port`, a handle opened for overlapped I/O, which the caller keeps open for as
  // long as this object is used. Sets the port's event mask to the four input lines.
  explicit Win32ModemLineDevice(void* port);
  Win32ModemLineDevice(const Win32ModemLineDevice&) = delete;
  Win32ModemLineDevice& operator=(const Win32ModemLineDevice&) = delete;
  ~Win32ModemLineDevice() override;

  ModemWait WaitForChange() override;
  // The counts of this device's own (they start at 0 when it is made). False when the port
  // refused the event mask: it then has no modem events to count.
  bool ReadCounters(ModemCounters* counters) override;
  // Sets an auto-reset event that the wait also waits on, and cancels the pending
  // WaitCommEvent; a wake that comes before the wait is kept, not lost.
  void Interrupt() override;
  bool SetLine(ModemOutputLine line, bool high) override;

 private:
  void* port_;
  void* waitDone_ = nullptr;   // manual-reset, for the overlapped WaitCommEvent
  void* interrupt_ = nullptr;  // auto-reset
  bool maskSet_ = false;
  ModemCounters counters_;  // the watcher's thread only
};

}  // namespace kelvane
