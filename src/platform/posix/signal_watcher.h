// Turns the termination requests of the system (SIGTERM from a service manager or a shutdown,
// SIGINT from a terminal, SIGHUP when the session ends) into a call on the user-interface
// thread, so that the program can run its unload handler there and end in good order. The
// signal handler only writes the signal number to a pipe; a small thread reads the pipe and
// posts the caller's callable to the pump.
#pragma once
#include <functional>
#include <string>
#include <thread>

#include "platform/pump.h"

namespace kelvane {

class SignalWatcher {
 public:
  SignalWatcher() = default;
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;
  ~SignalWatcher();

  // Installs the handlers for SIGTERM, SIGINT and SIGHUP; from then on each arrival of one of
  // them posts onSignal to pump once. Only one watcher can be started in a process at a
  // time. On failure returns false, sets *error and changes nothing.
  bool Start(Pump& pump, std::function<void()> onSignal, std::string* error);

  // Puts the previous handlers back and ends the thread; signals that arrived before are
  // already posted. Stopping a watcher that is not started does nothing.
  void Stop();

 private:
  void Run();

  Pump* pump_ = nullptr;
  std::function<void()> onSignal_;
  int readFd_ = -1;
  int writeFd_ = -1;
  int stopFd_ = -1;
  std::thread thread_;
};

}  // namespace kelvane
