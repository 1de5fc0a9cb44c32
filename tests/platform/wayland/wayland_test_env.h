// A real Wayland compositor for the tests: a headless sway in a private runtime folder, run
// as the unprivileged user kelvane-sway when the tests run as root (sway refuses to run as
// root), and the small test client on it. Every wait is bounded; a compositor that cannot
// start makes the caller skip, with the reason.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/steady_now.h"
#include "tool_process.h"

namespace kelvane::test {

// The user the compositor runs as when the tests run as root; scripts/test creates it.
constexpr const char* kSwayUser = "kelvane-sway";

class SwayServer {
 public:
  // A fresh headless sway, or nullptr with `why` filled in.
  static std::unique_ptr<SwayServer> Start(std::string& why);
  ~SwayServer();

  // The full path of its socket, usable as WAYLAND_DISPLAY.
  const std::string& Socket() const { return socket_; }
  // Ends the compositor and waits for it to go.
  void Stop();
  // Stops it and starts a new one in the same folder, whose socket has the same path as a
  // rule (Socket() says).
  bool Restart(std::string& why);

 private:
  SwayServer() = default;
  bool Launch(std::string& why);

  std::unique_ptr<ToolProcess> process_;
  std::string command_;
  std::string folder_;
  std::string socket_;
};

// The test client (kelvane_wayland_test_client) with one window titled `title`, once it
// printed "ready"; nullptr when it did not within timeoutMs. `withTimes` adds the arrival
// time to each key line; `appId`, when not empty, replaces the client's own app_id.
std::unique_ptr<ToolProcess> StartTestClient(const std::string& socket, const std::string& title,
                                             int timeoutMs, bool withTimes = false,
                                             const std::string& appId = "");

// The client's lines up to (not including) the first that equals `marker`; nullopt on
// timeout.
std::optional<std::vector<std::string>> LinesUntil(ToolProcess& client, const std::string& marker,
                                                   int timeoutMs);

}  // namespace kelvane::test
