// The foreground sequence: the order and arguments of its user32 calls through a recording
// table. The real calls are tried in win32_window_system_test.cc.
#include "platform/win32/win32_foreground.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace kelvane {
namespace {

// Windows with their threads and minimised state, a foreground window, and every call.
class RecordingCalls final : public Win32ForegroundCalls {
 public:
  struct Window {
    int32_t thread = 0;
    bool iconic = false;
  };

  WindowHandle GetForegroundWindow() override {
    log.push_back("GetForegroundWindow");
    return foreground;
  }
  // An unknown window, 0 included, has thread 0, as the real function answers for an invalid
  // handle.
  int32_t GetWindowThreadProcessId(WindowHandle window) override {
    log.push_back("GetWindowThreadProcessId " + std::to_string(window));
    auto it = windows.find(window);
    return it == windows.end() ? 0 : it->second.thread;
  }
  bool AttachThreadInput(int32_t fromThread, int32_t toThread, bool attach) override {
    log.push_back("AttachThreadInput " + std::to_string(fromThread) + " " +
                  std::to_string(toThread) + (attach ? " true" : " false"));
    return true;
  }
  // The call is logged before it can be refused, so a refused attempt still shows in the log. A
  // refusal leaves the foreground window as it was.
  bool SetForegroundWindow(WindowHandle window) override {
    log.push_back("SetForegroundWindow " + std::to_string(window));
    if (refuse || !windows.count(window)) return false;
    foreground = window;
    return true;
  }
  bool IsIconic(WindowHandle window) override {
    log.push_back("IsIconic " + std::to_string(window));
    auto it = windows.find(window);
    return it != windows.end() && it->second.iconic;
  }
  // Only the restore command changes the recorded state; any other command on a known window is
  // just logged and succeeds.
  bool ShowWindow(WindowHandle window, int command) override {
    log.push_back("ShowWindow " + std::to_string(window) + " " + std::to_string(command));
    auto it = windows.find(window);
    if (it == windows.end()) return false;
    if (command == kSwRestore) it->second.iconic = false;
    return true;
  }

  // Windows 10 and 30 share thread 100 while 20 has thread 200, so the choice of foreground window
  // decides whether the threads differ.
  std::map<WindowHandle, Window> windows{{10, {100, false}}, {20, {200, false}}, {30, {100, false}}};
  WindowHandle foreground = 0;
  bool refuse = false;
  std::vector<std::string> log;
};

TEST(Win32ForegroundTest, AlreadyForegroundIsLeftAloneEvenWhenMinimised) {
  RecordingCalls calls;
  calls.windows[10].iconic = true;
  calls.foreground = 10;
  EXPECT_TRUE(BringWindowToFront(calls, 10));
  // One call in the whole log: the sequence stops at the first comparison, before it would look at
  // the minimised state.
  EXPECT_EQ(calls.log, std::vector<std::string>{"GetForegroundWindow"});
  EXPECT_TRUE(calls.windows[10].iconic);
}

TEST(Win32ForegroundTest, OtherThreadIsAttachedAroundTheCall) {
  RecordingCalls calls;
  calls.windows[10].iconic = true;
  calls.foreground = 20;
  EXPECT_TRUE(BringWindowToFront(calls, 10));
  // Thread 200 of the foreground window is attached to thread 100 of the target just for the
  // SetForegroundWindow call. The detach must follow, or the two threads would go on sharing their
  // input state. Window 10 is minimised, so it is shown with 9 (restore).
  EXPECT_EQ(calls.log, (std::vector<std::string>{
                           "GetForegroundWindow", "GetForegroundWindow",
                           "GetWindowThreadProcessId 20", "GetWindowThreadProcessId 10",
                           "AttachThreadInput 200 100 true", "SetForegroundWindow 10",
                           "AttachThreadInput 200 100 false", "IsIconic 10", "ShowWindow 10 9"}));
  EXPECT_FALSE(calls.windows[10].iconic);
}

TEST(Win32ForegroundTest, SameThreadIsNotAttached) {
  RecordingCalls calls;
  calls.foreground = 30;
  EXPECT_TRUE(BringWindowToFront(calls, 10));
  // Both windows belong to thread 100, and Windows does not let a thread attach to itself, so no
  // attach or detach appears. Window 10 is not minimised, hence command 5 (show) and not 9.
  EXPECT_EQ(calls.log, (std::vector<std::string>{
                           "GetForegroundWindow", "GetForegroundWindow",
                           "GetWindowThreadProcessId 30", "GetWindowThreadProcessId 10",
                           "SetForegroundWindow 10", "IsIconic 10", "ShowWindow 10 5"}));
}

TEST(Win32ForegroundTest, RefusedForegroundIsStillShown) {
  RecordingCalls calls;
  calls.foreground = 20;
  calls.refuse = true;
  EXPECT_FALSE(BringWindowToFront(calls, 10));
  // The refusal reaches the caller as false, but does not cut the sequence short: showing the
  // window is still the last call.
  EXPECT_EQ(calls.log.back(), "ShowWindow 10 5");
}

TEST(Win32ForegroundTest, HandleZero) {
  RecordingCalls calls;
  calls.foreground = 20;
  // Handle 0 is not in the window table, so the recorder refuses it and the result is false.
  EXPECT_FALSE(BringWindowToFront(calls, 0));
  calls.foreground = 0;  // no window in the foreground at all: 0 is the foreground
  EXPECT_TRUE(BringWindowToFront(calls, 0));
}

}  // namespace
}  // namespace kelvane
