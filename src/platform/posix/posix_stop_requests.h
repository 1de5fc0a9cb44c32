// The stop requests on POSIX: the termination signals (SIGTERM from a service manager or a
// shutdown, SIGINT from a terminal, SIGHUP when the session ends). The
// signal handler only writes the signal number to a pipe; a small thread reads the pipe and
// posts the caller's callable to the pump.
#pragma once
#include <functional>
#include <string>
#include <thread>

#include "platform/pump.h"
#include "platform/stop_requests.h"

namespace kelvane {

class PosixStopRequests final : public StopRequests {
 public:
  PosixStopRequests() = default;
  PosixStopRequests(const PosixStopRequests&) = delete;
  PosixStopRequests& operator=(const PosixStopRequests&) = delete;
  ~PosixStopRequests() override;

  // Installs the handlers for SIGTERM, SIGINT and SIGHUP; each arrival of one of them is a
  // request.
  bool Start(Pump& pump, std::function<void()> onSignal, std::string* error) override;

  // Puts the previous handlers back and ends the thread; signals that arrived before are
  // already posted.
  void Stop() override;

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
