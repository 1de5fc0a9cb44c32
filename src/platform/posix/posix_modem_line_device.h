// The modem-control lines of an open serial terminal, through the Linux ioctls: TIOCMIWAIT
// to wait for an input line to change, TIOCGICOUNT for the driver's interrupt counters, and
// TIOCMBIS/TIOCMBIC for RTS and DTR. Pseudo-terminals have no modem lines: there every call
// fails and the watcher built on it ends at once.
#pragma once
#include "platform/posix/blocking_call_interrupter.h"
#include "platform/common/modem_line_device.h"

namespace kelvane {

class PosixModemLineDevice final : public ModemLineDevice {
 public:
  // Works on fd, which the caller keeps open for as long as this object is used.
  explicit PosixModemLineDevice(int fd);

  ModemWait WaitForChange() override;
  bool ReadCounters(ModemCounters* counters) override;
  // TIOCMIWAIT has no timeout and ignores the descriptor being closed, so a wait is ended by
  // signalling the waiting thread (see BlockingCallInterrupter).
  void Interrupt() override;
  bool SetLine(ModemOutputLine line, bool high) override;

 private:
  int fd_;
  BlockingCallInterrupter interrupter_;
};

}  // namespace kelvane
