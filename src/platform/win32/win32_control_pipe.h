// The control channel on Windows: a named pipe \\.\pipe\kelvane-USERNAME. Remote clients are
// rejected by the pipe itself, its security lets only this user open it, and each client's
// process must run as this same user (its token's user is compared). The first instance is
// made with the first-instance flag, so a second Kelvane of the user never takes the place
// of a live one; Windows removes the pipe when its last handle closes, so nothing stale is
// ever left. A thread waits for connections; each client has a thread of its own that reads
// its requests, posts each one whole to the pump and writes the answer back, so the
// user-interface thread never blocks on a client.
#pragma once
#include <memory>
#include <string>
#include <thread>

#include "platform/control_channel.h"
#include "platform/pump.h"

namespace kelvane {

// The pipe's name for the user running this program: \\.\pipe\kelvane-USERNAME. Empty with
// *error when the user's name cannot be read.
std::string ControlPipeName(std::string* error);

class Win32ControlPipe : public ControlChannel {
 public:
  // Serves at `name` (normally ControlPipeName).
  Win32ControlPipe(Pump& pump, std::string name);
  Win32ControlPipe(const Win32ControlPipe&) = delete;
  Win32ControlPipe& operator=(const Win32ControlPipe&) = delete;
  ~Win32ControlPipe() override;

  // Fails when another program serves the name already.
  bool Start(ControlRequestHandler onRequest, std::string* error) override;
  // Ends the threads and closes every instance of the pipe.
  void Stop() override;
  std::string Address() const override { return name_; }

  struct Shared;  // what the threads and the answers posted back share

 private:
  Pump& pump_;
  std::string name_;
  std::shared_ptr<Shared> shared_;
  std::thread acceptor_;
};

// The asking side: opens the pipe `name` (waiting while every instance is busy), puts the
// request and waits for the answer line, up to `timeoutMs` in all.
class Win32ControlClient : public ControlClient {
 public:
  Win32ControlClient(std::string name, int timeoutMs) : name_(std::move(name)), timeoutMs_(timeoutMs) {}
  ControlReply Ask(const std::string& request) override;

 private:
  std::string name_;
  int timeoutMs_;
};

}  // namespace kelvane
