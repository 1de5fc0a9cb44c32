// Starting and stopping the headless sway and the test client.
#include "wayland_test_env.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/lines_until.h"

#ifndef KELVANE_WAYLAND_TEST_CLIENT
#error "KELVANE_WAYLAND_TEST_CLIENT must name the test client program"
#endif

namespace kelvane::test {
namespace {

// Runs a headless sway in a temporary folder and test clients on it. Start prepares the folder,
// the configuration and a shell command, which it keeps so that Launch can run it again; Launch
// counts sway as up only when it answers a Wayland roundtrip, and then records the socket. Restart
// is Stop followed by Launch in the same folder, and the destructor stops sway before deleting
// that folder. Failures to start come back as a null pointer or false with the reason in `why`.
constexpr int kStartTimeoutMs = 10000;

// The compositor's configuration: one output, no Xwayland, no bar, borderless windows.
constexpr const char* kSwayConfig =
    "output HEADLESS-1 resolution 1024x768\n"
    "xwayland disable\n"
    "default_border none\n"
    "focus_on_window_activation focus\n";

// Does no escaping, so the text must hold no single quote. The paths passed here come from the
// mkdtemp template and fixed names.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The compositor's socket in the folder, once one exists.
std::string FindSocket(const std::string& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::string name = entry.path().filename().string();
    // Takes "wayland-1" but not its lock file "wayland-1.lock", which the dot rules out. A folder
    // that cannot be read yields no entries and so an empty result.
    if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos) {
      return entry.path().string();
    }
  }
  return {};
}

}  // namespace

std::unique_ptr<SwayServer> SwayServer::Start(std::string& why) {
  if (system("command -v sway >/dev/null 2>&1") != 0) {
    why = "sway is not installed (scripts/install-deps installs it)";
    return nullptr;
  }
  std::unique_ptr<SwayServer> server(new SwayServer);
  char folder[] = "/tmp/kelvane-sway-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    why = "cannot make a runtime folder for sway";
    return nullptr;
  }
  // Set as soon as the folder exists, so that each later return of nullptr destroys the server and
  // removes the folder with it.
  server->folder_ = folder;
  std::string config = server->folder_ + "/config";
  // The temporary stream closes at the end of this statement, so the file is complete before sway
  // reads it.
  std::ofstream(config) << kSwayConfig;

  std::string asUser;
  if (geteuid() == 0) {
    passwd* user = getpwnam(kSwayUser);
    if (user == nullptr) {
      why = std::string("sway refuses to run as root and there is no user ") + kSwayUser +
            " to run it as (scripts/test creates it)";
      return nullptr;
    }
    // The unprivileged user has to read the configuration and create the socket in this folder,
    // which so far belongs to root.
    if (chown(folder, user->pw_uid, user->pw_gid) != 0 ||
        chown(config.c_str(), user->pw_uid, user->pw_gid) != 0) {
      why = "cannot give the runtime folder to " + std::string(kSwayUser);
      return nullptr;
    }
    asUser = "setpriv --reuid=" + std::to_string(user->pw_uid) +
             " --regid=" + std::to_string(user->pw_gid) + " --clear-groups ";
  }
  chmod(folder, 0700);
  // With exec, the shell, env and setpriv each give way to the next program, so the process that
  // Stop signals is sway itself. env -i keeps out the session's own display variables. The shell
  // opens the log before setpriv changes the user.
  server->command_ = "exec env -i PATH=/usr/bin:/bin HOME=" + Quoted(server->folder_) +
                     " XDG_RUNTIME_DIR=" + Quoted(server->folder_) +
                     " WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman " +
                     asUser + "sway -c " + Quoted(config) + " >" +
                     Quoted(server->folder_ + "/sway.log") + " 2>&1";
  if (!server->Launch(why)) return nullptr;
  return server;
}

bool SwayServer::Launch(std::string& why) {
  process_ = std::make_unique<ToolProcess>();
  if (!process_->Start({"/bin/sh", "-c", command_})) {
    why = "cannot start sway";
    return false;
  }
  long long deadline = NowMs() + kStartTimeoutMs;
  while (NowMs() < deadline) {
    // A socket file alone proves little: it may be left from the run before a Restart, or sway may
    // not be serving it yet. Hence the connection and the roundtrip.
    std::string socket = FindSocket(folder_);
    if (!socket.empty()) {
      wl_display* probe = wl_display_connect(socket.c_str());
      if (probe != nullptr) {
        bool answered = wl_display_roundtrip(probe) >= 0;
        wl_display_disconnect(probe);
        if (answered) {
          socket_ = socket;
          return true;
        }
      }
    }
    // Serves as the 20 ms pause between attempts and ends the loop early when sway has exited,
    // instead of using up the 10 seconds.
    if (process_->Wait(std::chrono::milliseconds(20)).has_value()) break;
  }
  // Reached after an early exit or the timeout; the last log line serves as the reason.
  std::ifstream log(folder_ + "/sway.log");
  std::string last, line;
  while (std::getline(log, line)) last = line;
  why = "sway did not start: " + last;
  return false;
}

bool SwayServer::Restart(std::string& why) {
  Stop();
  return Launch(why);
}

// Does nothing when sway was never started or has already exited. Otherwise it allows 5 seconds
// after SIGTERM and 5 more after SIGKILL, so it takes about 10 seconds at worst.
void SwayServer::Stop() {
  if (!process_ || process_->Wait(std::chrono::milliseconds(0)).has_value()) return;
  process_->Signal(SIGTERM);
  if (!process_->Wait(std::chrono::milliseconds(5000)).has_value()) {
    process_->Signal(SIGKILL);
    process_->Wait(std::chrono::milliseconds(5000));
  }
  process_.reset();
}

SwayServer::~SwayServer() {
  Stop();
  if (!folder_.empty()) {
    // With an error code, remove_all reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
  }
}

std::unique_ptr<ToolProcess> StartTestClient(const std::string& socket, const std::string& title,
                                             int timeoutMs, bool withTimes,
                                             const std::string& appId) {
  auto client = std::make_unique<ToolProcess>();
  // The arguments go as a list with no shell command built, so titles with spaces or UTF-8 need no
  // quoting.
  std::vector<std::string> argv{KELVANE_WAYLAND_TEST_CLIENT, "--title", title};
  if (withTimes) argv.push_back("--times");
  if (!appId.empty()) {
    argv.push_back("--app-id");
    argv.push_back(appId);
  }
  if (!client->Start(argv, {"WAYLAND_DISPLAY=" + socket})) {
    return nullptr;
  }
  if (!client->WaitForLine(ToolProcess::Stream::kOut, "ready",
                           std::chrono::milliseconds(timeoutMs))) {
    return nullptr;
  }
  return client;
}

std::optional<std::vector<std::string>> LinesUntil(ToolProcess& client, const std::string& marker,
                                                   int timeoutMs) {
  // The reader waits for a line no longer than the milliseconds it is handed, so LinesUntilMarker
  // decides how the time is shared out.
  return LinesUntilMarker(
      [&client](long long leftMs) {
        return client.ReadLine(ToolProcess::Stream::kOut, std::chrono::milliseconds(leftMs));
      },
      marker, timeoutMs);
}

}  // namespace kelvane::test
