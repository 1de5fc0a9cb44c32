// The requests to stop the program that come from outside it: the user (Ctrl+C in a terminal
// or console) or the system (a service manager, the session ending, a shutdown). Whatever
// thread the system reports one on, it reaches the program on the user-interface thread,
// through the pump, so that the program can end there in good order: the port closed first.
#pragma once
#include <functional>
#include <string>

#include "platform/pump.h"

namespace kelvane {

class StopRequests {
 public:
  virtual ~StopRequests() = default;

  // From now on each request posts onStop to pump once. Only one can be started in a process
  // at a time. On failure returns false, sets *error and changes nothing.
  virtual bool Start(Pump& pump, std::function<void()> onStop, std::string* error) = 0;

  // No request is posted any more; the system's own handling of them comes back. Stopping
  // what is not started does nothing.
  virtual void Stop() = 0;
};

}  // namespace kelvane
