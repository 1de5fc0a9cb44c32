// The control channel on POSIX: a Unix-domain stream socket at
// $XDG_RUNTIME_DIR/kelvane/control, in a folder only its user can enter (0700), itself
// readable and writable by that user only (0600). Each connection's peer must have the
// program's own uid (SO_PEERCRED). A thread of its own waits in poll on the socket, the
// connections and an eventfd; it only reads and writes sockets and posts whole requests to
// the pump, so the user-interface thread never blocks on a client.
#pragma once
#include <sys/types.h>

#include <memory>
#include <string>
#include <thread>

#include "platform/control_channel.h"
#include "platform/pump.h"

namespace kelvane {

// The socket's path for this user: $XDG_RUNTIME_DIR/kelvane/control. Empty with *error
// when XDG_RUNTIME_DIR is not set (or not absolute).
std::string ControlSocketPath(std::string* error);

class UnixControlSocket : public ControlChannel {
 public:
  // Serves at `path` (normally ControlSocketPath).
  UnixControlSocket(Pump& pump, std::string path);
  UnixControlSocket(const UnixControlSocket&) = delete;
  UnixControlSocket& operator=(const UnixControlSocket&) = delete;
  ~UnixControlSocket() override;

  // Makes the folder (0700) if missing, replaces a stale socket left by a program that
  // ended without removing it, and refuses to take the place of a live one.
  bool Start(ControlRequestHandler onRequest, std::string* error) override;
  // Ends the thread, closes every connection and removes the socket if it is still ours.
  void Stop() override;
  std::string Address() const override { return path_; }

  struct Shared;  // what the thread and the answers posted back share

 private:
  Pump& pump_;
  std::string path_;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// The asking side: connects to the socket at `path`, puts the request and waits for the
// answer line, up to `timeoutMs`.
class UnixControlClient : public ControlClient {
 public:
  UnixControlClient(std::string path, int timeoutMs) : path_(std::move(path)), timeoutMs_(timeoutMs) {}
  ControlReply Ask(const std::string& request) override;

 private:
  std::string path_;
  int timeoutMs_;
};

}  // namespace kelvane
