// A simulated desktop: windows with titles, classes and minimised state, a foreground window,
// and calls that can be made to refuse or fail. Every call is recorded.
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
    bool iconic = false;
    bool shown = true;
  };

  explicit SimWindowSystem(SimPump& pump) : pump_(pump) {}

  CallResult<WindowHandle> FindWindowByTitle(const std::string& title) override;
  CallResult<WindowHandle> FindWindowOfClass(const std::string& windowClass,
                                             const std::string& title) override;
  CallResult<bool> WindowExists(WindowHandle window) override;
  // The window in front is left alone; any other that exists is restored and shown, and made
  // the foreground window unless refusing is set.
  CallResult<bool> BringToFront(WindowHandle window) override;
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
  // BringToFront does not make another window the foreground window: it answers false.
  void SetRefuseForeground(bool refuse) { refuseForeground_ = refuse; }
  // The named call ("BringToFront", "WindowExists", or "FindWindow" for both searches)
  // cannot be made: it returns this error.
  void FailCall(const std::string& call, CallError error) { failures_[call] = std::move(error); }
  void ClearFailure(const std::string& call) { failures_.erase(call); }

  const std::vector<std::string>& Calls() const { return calls_; }
  WindowHandle Foreground() const { return foreground_; }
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
