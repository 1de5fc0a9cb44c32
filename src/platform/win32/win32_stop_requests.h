// The stop requests on Windows: the console's termination requests (Ctrl+C, Ctrl+Break, the
// console window closed, the user logging off, the system shutting down). The console control
// handler, which Windows runs on a thread of its own, posts the caller's callable to the pump. For the
// close, log-off and shutdown requests the handler then waits (up to 10 s), because Windows
// ends the process as soon as the handler returns; the callable ends the program first.
#pragma once
#include <functional>
#include <string>

#include "platform/pump.h"
#include "platform/stop_requests.h"

namespace kelvane {

class Win32StopRequests final : public StopRequests {
 public:
  Win32StopRequests() = default;
  Win32StopRequests(const Win32StopRequests&) = delete;
  Win32StopRequests& operator=(const Win32StopRequests&) = delete;
  ~Win32StopRequests() override;

  // Installs the console control handler.
  bool Start(Pump& pump, std::function<void()> onStop, std::string* error) override;

  // Removes the handler.
  void Stop() override;

  // Runs the handler as Windows would for the control event `type` (CTRL_C_EVENT and the
  // rest); true when the handler took it. For tests.
  static bool Deliver(unsigned long type);

 private:
  bool started_ = false;
};

}  // namespace kelvane
