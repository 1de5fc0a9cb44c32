// Turns the console's termination requests (Ctrl+C, Ctrl+Break, the console window closed,
// the user logging off, the system shutting down) into a call on the user-interface thread,
// the Windows counterpart of the POSIX signal watcher: the console control handler, which
// Windows runs on a thread of its own, posts the caller's callable to the pump. For the
// close, log-off and shutdown requests the handler then waits (up to 10 s), because Windows
// ends the process as soon as the handler returns; the callable ends the program first.
#pragma once
#include <functional>
#include <string>

#include "platform/pump.h"

namespace kelvane {

class ConsoleStopWatcher {
 public:
  ConsoleStopWatcher() = default;
  ConsoleStopWatcher(const ConsoleStopWatcher&) = delete;
  ConsoleStopWatcher& operator=(const ConsoleStopWatcher&) = delete;
  ~ConsoleStopWatcher();

  // Installs the handler; from then on each request posts onStop to pump once. Only one
  // watcher can be started in a process at a time. On failure returns false and sets *error.
  bool Start(Pump& pump, std::function<void()> onStop, std::string* error);

  // Removes the handler. Stopping a watcher that is not started does nothing.
  void Stop();

  // Runs the handler as Windows would for the control event `type` (CTRL_C_EVENT and the
  // rest); true when the handler took it. For tests.
  static bool Deliver(unsigned long type);

 private:
  bool started_ = false;
};

}  // namespace kelvane
