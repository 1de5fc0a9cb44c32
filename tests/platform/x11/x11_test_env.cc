// Starting and stopping the private X servers, the window manager and the test client.
#include "x11_test_env.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "support/lines_until.h"

#ifndef KELVANE_X11_TEST_CLIENT
#error "KELVANE_X11_TEST_CLIENT must name the test client program"
#endif

namespace kelvane::test {
namespace {

// Applies separately to Xvfb's start and to the window manager's, so XServer::Start(true, ...) can
// take about 20 seconds before it gives up.
constexpr int kStartTimeoutMs = 10000;

void RedirectToNull(int fd) {
  int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, fd);
    close(null);
  }
}

// Ends a child: SIGTERM, then SIGKILL if it has not gone within 5 seconds.
void EndChild(pid_t& pid) {
  // A failed fork leaves -1 and a child already ended is reset to -1. Passing -1 or 0 to kill
  // would signal a whole set of processes instead of one child.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    // With WNOHANG, waitpid returns 0 while the child still runs. A negative result means there is
    // no such child to wait for, so the loop ends as well.
    if (done == pid || done < 0) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // SIGKILL cannot be caught, so this blocking wait ends, and it reaps the child so that no
      // zombie stays behind.
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The caller's variable is changed through the reference, which makes a second call for the same
  // child do nothing.
  pid = -1;
}

// Reads the display number Xvfb writes to -displayfd once it accepts connections.
int ReadDisplayNumber(int fd, int timeoutMs) {
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Recomputed on each pass, so output that arrives in pieces cannot stretch the total wait
    // beyond timeoutMs.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return -1;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) return -1;
    char buffer[32];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return -1;  // the server ended before it was ready
    text.append(buffer, static_cast<size_t>(n));
    // The number counts only once its newline is there: reads of "1" and then "2\n" give 12, where
    // parsing the first piece alone would give 1.
    if (text.find('\n') != std::string::npos) return std::atoi(text.c_str());
  }
}

// Returns the child's pid, or -1 on failure. Only on success does readFd hold an open descriptor,
// which the caller must close.
pid_t SpawnXvfb(const std::string& displayArg, int& readFd) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 3);  // dup2 clears close-on-exec on the copy
    // If the pipe's write end already is descriptor 3, dup2 does nothing and close-on-exec stays
    // set, so it is cleared by hand; otherwise the descriptor would be gone after execvp.
    if (fds[1] == 3) fcntl(3, F_SETFD, 0);
    RedirectToNull(STDIN_FILENO);
    RedirectToNull(STDOUT_FILENO);
    RedirectToNull(STDERR_FILENO);
    std::vector<const char*> args{"Xvfb"};
    // With no display argument, -displayfd makes Xvfb pick a free display itself, so servers
    // running side by side do not collide.
    if (!displayArg.empty()) args.push_back(displayArg.c_str());
    for (const char* a : {"-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                          "-noreset"}) {
      args.push_back(a);
    }
    args.push_back(nullptr);
    execvp("Xvfb", const_cast<char* const*>(args.data()));
    // _exit skips the exit handlers and stdio buffers copied from the test process. It also closes
    // the pipe, which ReadDisplayNumber sees as end of file and reports as -1.
    _exit(127);
  }
  // While the parent held this write end open, a server that died early would not produce end of
  // file, and the reader would wait out its whole timeout.
  close(fds[1]);
  readFd = fds[0];
  if (pid < 0) close(fds[0]);
  return pid;
}

}  // namespace

// True means the request was sent, not that the window is iconified yet; acting on it is up to a
// window manager.
bool IconifyWindow(const std::string& display, long window) {
  Display* connection = XOpenDisplay(display.c_str());
  if (connection == nullptr) return false;
  Status sent = XIconifyWindow(connection, static_cast<Window>(window), DefaultScreen(connection));
  XSync(connection, False);
  XCloseDisplay(connection);
  return sent != 0;
}

bool WindowIsViewable(const std::string& display, long window) {
  Display* connection = XOpenDisplay(display.c_str());
  if (connection == nullptr) return false;
  XWindowAttributes attributes;
  // IsViewable requires every ancestor to be mapped too, so a mapped window inside an unmapped
  // frame does not count.
  bool viewable = XGetWindowAttributes(connection, static_cast<Window>(window), &attributes) != 0 &&
                  attributes.map_state == IsViewable;
  XCloseDisplay(connection);
  return viewable;
}

// Each change restarts the quiet period: with quietMs 150, a change seen at 100 ms means returning
// at about 250 ms at the earliest. When maxMs runs out, the last window seen is returned even
// though it has not settled, so callers compare the result.
WindowHandle SettledForeground(X11WindowSystem& windows, int quietMs, int maxMs) {
  long long end = NowMs() + maxMs;
  WindowHandle last = windows.ForegroundWindow().value;
  long long since = NowMs();
  while (NowMs() < end && NowMs() - since < quietMs) {
    windows.WaitForWindowChange(20);  // wakes on a change of the active window too
    WindowHandle now = windows.ForegroundWindow().value;
    if (now != last) {
      last = now;
      since = NowMs();
    }
  }
  return last;
}

bool ActivateAndSettle(X11WindowSystem& windows, WindowHandle window) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    // Lets activations still under way finish first, such as a window manager focusing a newly
    // mapped window, since they could take the foreground back after the request.
    SettledForeground(windows, 150, 2000);
    if (windows.BringToFront(window).value &&
        SettledForeground(windows, 150, 2000) == window) {
      return true;
    }
  }
  return false;
}

// A negative number lets Xvfb choose the display; 3 asks for ":3". Either way number_ comes from
// what the server reports.
std::unique_ptr<XServer> XServer::StartOn(int number, std::string& why) {
  std::unique_ptr<XServer> server(new XServer);
  int readFd = -1;
  std::string displayArg = number >= 0 ? ":" + std::to_string(number) : std::string();
  server->server_ = SpawnXvfb(displayArg, readFd);
  if (server->server_ < 0) {
    why = "cannot start Xvfb";
    return nullptr;
  }
  server->number_ = ReadDisplayNumber(readFd, kStartTimeoutMs);
  close(readFd);
  if (server->number_ < 0) {
    why = "Xvfb did not start (is it installed?)";
    return nullptr;  // the destructor ends the process
  }
  server->name_ = ":" + std::to_string(server->number_);
  return server;
}

std::unique_ptr<XServer> XServer::Start(bool withWindowManager, std::string& why) {
  std::unique_ptr<XServer> server = StartOn(-1, why);
  // Dropping the pointer runs the destructor, which ends the server and whatever was set up for
  // the window manager.
  if (server && withWindowManager && !server->StartWindowManager(why)) return nullptr;
  return server;
}

bool XServer::StartWindowManager(std::string& why) {
  char folder[] = "/tmp/kelvane-x11-wm-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    why = "cannot make a folder for openbox";
    return false;
  }
  // Stored before anything else can fail, so the destructor removes the folder on the error paths
  // as well.
  home_ = folder;
  windowManager_ = fork();
  if (windowManager_ == 0) {
    // A private home and private XDG folders keep the user's own openbox settings from affecting
    // the tests, and keep its files inside the temporary folder.
    setenv("DISPLAY", name_.c_str(), 1);
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home_ + "/cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (home_ + "/data").c_str(), 1);
    RedirectToNull(STDIN_FILENO);
    RedirectToNull(STDOUT_FILENO);
    RedirectToNull(STDERR_FILENO);
    execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (windowManager_ < 0) {
    why = "cannot start openbox";
    return false;
  }
  // Ready once it manages windows: a probe window of our own gets mapped through it. A map
  // request made while it is still starting up can be lost, so the probe asks again.
  Display* display = XOpenDisplay(name_.c_str());
  if (display == nullptr) {
    why = "cannot open " + name_;
    return false;
  }
  Window root = DefaultRootWindow(display);
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  Window probe = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
  XSelectInput(display, probe, StructureNotifyMask);
  bool ready = false;
  long long deadline = NowMs() + kStartTimeoutMs;
  while (!ready && NowMs() < deadline) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, rest = 0;
    unsigned char* data = nullptr;
    // The property on the root window must hold exactly one window id; until it does, the probe is
    // not mapped.
    bool announced = XGetWindowProperty(display, root, check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &count, &rest, &data) == Success &&
                     type == XA_WINDOW && count == 1;
    if (data != nullptr) XFree(data);
    if (announced) {
      XMapWindow(display, probe);
      XFlush(display);
    }
    long long askAgain = NowMs() + 200;
    bool reparented = false;
    while (!ready && NowMs() < askAgain) {
      pollfd p{ConnectionNumber(display), POLLIN, 0};
      // Xlib may already have read events into its own queue, where poll on the socket would not
      // notice them, so XPending is asked first.
      if (XPending(display) == 0) poll(&p, 1, 50);
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        // Being reparented shows that a window manager framed the probe; a MapNotify alone would
        // also come from a server without one.
        if (event.type == ReparentNotify) reparented = true;
        if (event.type == MapNotify && reparented) ready = true;
      }
    }
  }
  XDestroyWindow(display, probe);
  XCloseDisplay(display);
  if (!ready) why = "openbox did not start (is it installed?)";
  return ready;
}

void XServer::Stop() {
  // The window manager goes first, while its display still exists.
  EndChild(windowManager_);
  EndChild(server_);
}

XServer::~XServer() {
  // Both processes must be gone before the folder is removed, or openbox could still be writing
  // into it.
  Stop();
  if (!home_.empty()) {
    std::string command = "rm -rf '" + home_ + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", home_.c_str());
  }
}

std::unique_ptr<TestClient> TestClient::Start(const std::string& display,
                                              const Options& options) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return nullptr;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return nullptr;
  }
  std::string delay = std::to_string(options.delayMs);
  pid_t pid = fork();
  if (pid == 0) {
    // The copies made by dup2 survive execv while the original pipe ends close. Close-on-exec also
    // keeps later children from inheriting this client's stdin write end, which would hold its
    // input open after Stop closes it.
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    setenv("DISPLAY", display.c_str(), 1);
    std::vector<const char*> args{KELVANE_X11_TEST_CLIENT, "--title", options.title.c_str(),
                                  "--delay-ms", delay.c_str()};
    if (options.latin1WmNameOnly) args.push_back("--latin1-wm-name-only");
    if (!options.windowClass.empty()) {
      args.push_back("--class");
      args.push_back(options.windowClass.c_str());
    }
    args.push_back(nullptr);
    execv(KELVANE_X11_TEST_CLIENT, const_cast<char* const*>(args.data()));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  if (pid < 0) {
    close(in[1]);
    close(out[0]);
    return nullptr;
  }
  std::unique_ptr<TestClient> client(new TestClient);
  client->pid_ = pid;
  client->stdinFd_ = in[1];
  client->stdoutFd_ = out[0];
  return client;
}

// Gives one line without its newline, or nullopt on timeout, end of output or error. Bytes after
// the newline stay in buffer_ for the next call, so buffered lines are returned even when no time
// is left.
std::optional<std::string> TestClient::ReadLine(int timeoutMs) {
  long long deadline = NowMs() + timeoutMs;
  for (;;) {
    size_t end = buffer_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return line;
    }
    long long left = deadline - NowMs();
    if (left <= 0 || stdoutFd_ < 0) return std::nullopt;
    pollfd p{stdoutFd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
    char chunk[256];
    ssize_t n = read(stdoutFd_, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

long TestClient::WaitReady(int timeoutMs) {
  long long deadline = NowMs() + timeoutMs;
  while (NowMs() < deadline) {
    auto line = ReadLine(static_cast<int>(deadline - NowMs()));
    if (!line) return 0;
    // Other lines are read and dropped. For "ready 0x400001", the 6 skips "ready " and base 16
    // accepts the 0x prefix. 0 stands for failure.
    if (line->rfind("ready ", 0) == 0) return std::strtol(line->c_str() + 6, nullptr, 16);
  }
  return 0;
}

std::optional<std::vector<std::string>> TestClient::LinesUntil(const std::string& marker,
                                                               int timeoutMs) {
  // Lines come through ReadLine, so key presses already buffered while waiting for the ready line
  // are still seen, in order.
  return LinesUntilMarker(
      [this](long long leftMs) { return ReadLine(static_cast<int>(leftMs)); }, marker,
      timeoutMs);
}

void TestClient::Stop() {
  if (stdinFd_ >= 0) {
    close(stdinFd_);  // the client ends when its input closes
    stdinFd_ = -1;
  }
  // The output pipe stays open until the client is gone, so a last write by it does not hit a
  // closed pipe.
  EndChild(pid_);
  if (stdoutFd_ >= 0) {
    close(stdoutFd_);
    stdoutFd_ = -1;
  }
}

TestClient::~TestClient() { Stop(); }

}  // namespace kelvane::test
