// A simulated desktop: windows with titles and classes, owning threads and minimised state, a
// foreground window, and calls that can be made to refuse or fail. Every call is recorded.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/window_system.h"

namespace kelvane {

class SimPump;

class SimWindowSystem : public WindowSystem {
 public:
  struct Window {
    std::string title;
    int32_t thread = 0;
    bool iconic = false;
    bool shown = true;
  };

  explicit SimWindowSystem(SimPump& pump) : pump_(pump) {}

  CallResult<WindowHandle> FindWindow(const std::string& title) override;
  CallResult<WindowHandle> FindWindowOfClass(const std::string& windowClass,
                                             const std::string& title) override;
  CallResult<bool> WindowExists(WindowHandle window) override;
  CallResult<WindowHandle> GetForegroundWindow() override;
  CallResult<int32_t> GetWindowThreadProcessId(WindowHandle window) override;
  CallResult<bool> AttachThreadInput(int32_t fromThread, int32_t toThread, bool attach) override;
  CallResult<bool> SetForegroundWindow(WindowHandle window) override;
  CallResult<bool> IsIconic(WindowHandle window) override;
  CallResult<bool> ShowWindow(WindowHandle window, int command) override;
  void WaitForWindowChange(int maxMs) override;

  // Test controls.
  void AddWindow(WindowHandle handle, Window window) { windows_[handle] = std::move(window); }
  // The window appears when the virtual clock reaches atUs.
  void AddWindowAt(int64_t atUs, WindowHandle handle, Window window);
  // The window closes; when it was the foreground window, none is.
  void RemoveWindow(WindowHandle handle);
  void SetForeground(WindowHandle handle) { foreground_ = handle; }
  // The window's class, for FindWindowOfClass; a window without one has the class "".
  void SetWindowClass(WindowHandle handle, std::string windowClass) {
    classes_[handle] = std::move(windowClass);
  }
  // SetForegroundWindow answers no (0) and changes nothing.
  void SetRefuseForeground(bool refuse) { refuseForeground_ = refuse; }
  // The named call ("SetForegroundWindow", ...) cannot be made: it returns this error.
  void FailCall(const std::string& call, CallError error) { failures_[call] = std::move(error); }
  void ClearFailure(const std::string& call) { failures_.erase(call); }

  const std::vector<std::string>& Calls() const { return calls_; }
  const Window* Find(WindowHandle handle) const;
  int FindCount() const { return findCount_; }
  int WaitCount() const { return waitCount_; }

 private:
  bool Failing(const std::string& call, CallError* error);

  SimPump& pump_;
  std::map<WindowHandle, Window> windows_;
  std::map<WindowHandle, std::string> classes_;
  std::multimap<int64_t, std::pair<WindowHandle, Window>> pending_;
  WindowHandle foreground_ = 0;
  bool refuseForeground_ = false;
  std::map<std::string, CallError> failures_;
  std::vector<std::string> calls_;
  int findCount_ = 0;
  int waitCount_ = 0;
};

}  // namespace kelvane
