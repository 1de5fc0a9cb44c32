// Real X servers for the tests: a private Xvfb on a display number it picks itself,
// optionally with the openbox window manager, and the small test client run on it.
// Every wait here is bounded; a server that cannot start makes the caller skip.
#pragma once
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11/x11_window_system.h"
#include "support/steady_now.h"

namespace kelvane::test {

class XServer {
 public:
  // A fresh Xvfb (and openbox when asked), or nullptr with `why` filled in.
  static std::unique_ptr<XServer> Start(bool withWindowManager, std::string& why);
  // An Xvfb on a given display number, e.g. to bring a server back where one died.
  static std::unique_ptr<XServer> StartOn(int number, std::string& why);
  ~XServer();

  const std::string& Name() const { return name_; }  // ":N"
  int Number() const { return number_; }
  // Ends the server (and its window manager) and waits for it to go.
  void Stop();

 private:
  XServer() = default;
  bool StartWindowManager(std::string& why);

  std::string name_;
  int number_ = -1;
  pid_t server_ = -1;
  pid_t windowManager_ = -1;
  std::string home_;  // private HOME and XDG folders for the window manager
};

// The test client (kelvane_x11_test_client) on a display.
class TestClient {
 public:
  struct Options {
    std::string title;
    int delayMs = 0;
    bool latin1WmNameOnly = false;
    // WM_CLASS: this instance name with the class name "KelvaneTest"; none when empty.
    std::string windowClass = "";
  };
  static std::unique_ptr<TestClient> Start(const std::string& display, const Options& options);
  ~TestClient();

  // The next line it printed, or nullopt after timeoutMs.
  std::optional<std::string> ReadLine(int timeoutMs);
  // Waits for "ready 0x..." and returns the window id, 0 on timeout.
  long WaitReady(int timeoutMs);
  // Lines up to (not including) the first that equals `marker`; nullopt on timeout.
  std::optional<std::vector<std::string>> LinesUntil(const std::string& marker, int timeoutMs);
  // Ends the client and waits for it.
  void Stop();

 private:
  TestClient() = default;
  pid_t pid_ = -1;
  int stdinFd_ = -1;
  int stdoutFd_ = -1;
  std::string buffer_;
};

// Names the instances of a typed suite over two subjects, the bare server's first.
struct ServerNames {
  template <typename T>
  static std::string GetName(int index) {
    return index == 0 ? "WithoutWindowManager" : "WithOpenbox";
  }
};

// Asks the window manager to minimise a window, from a connection of the test's own.
bool IconifyWindow(const std::string& display, long window);
// True when the window and all its ancestors are mapped.
bool WindowIsViewable(const std::string& display, long window);

// The foreground window once it has stayed the same for quietMs (a window manager still
// busy with new windows may move the focus), waiting at most maxMs.
WindowHandle SettledForeground(X11WindowSystem& windows, int quietMs, int maxMs);

// Makes the window the foreground window and checks that it stays so: true on success.
bool ActivateAndSettle(X11WindowSystem& windows, WindowHandle window);

}  // namespace kelvane::test
