// The simulated desktop.
#include "platform/sim/sim_window_system.h"

#include "platform/sim/sim_pump.h"

namespace kelvane {

// Answers window-system calls from a map of simulated windows and a foreground handle. The
// searches, WindowExists and BringToFront first record themselves, then ask Failing whether an
// error is set under their name, and look at the windows only when there is none. An error set for
// a name is returned on every such call until it is cleared. Time comes from the pump: windows
// scheduled for later enter the map when it runs their action.
bool SimWindowSystem::Failing(const std::string& call, CallError* error) {
  auto it = failures_.find(call);
  if (it == failures_.end()) return false;
  *error = it->second;
  return true;
}

void SimWindowSystem::AddWindowAt(int64_t atUs, WindowHandle handle, Window window) {
  // The action captures this object, so the pump must not run it after the object is gone. A
  // window already under the handle is replaced.
  pump_.ScheduleAt(atUs, [this, handle, window] { windows_[handle] = window; });
}

void SimWindowSystem::RemoveWindow(WindowHandle handle) {
  windows_.erase(handle);
  if (foreground_ == handle) foreground_ = 0;
}

const SimWindowSystem::Window* SimWindowSystem::Find(WindowHandle handle) const {
  auto it = windows_.find(handle);
  return it == windows_.end() ? nullptr : &it->second;
}

CallResult<WindowHandle> SimWindowSystem::FindWindowByTitle(const std::string& title) {
  calls_.push_back("FindWindowByTitle " + title);
  ++findCount_;
  CallError error;
  if (Failing("FindWindow", &error)) return CallResult<WindowHandle>::Fail(error.number, error.description);
  // The map is ordered by handle, so of two windows with the same title the one with the lower
  // handle is found.
  for (auto& [handle, window] : windows_) {
    if (window.title == title) return CallResult<WindowHandle>::Ok(handle);
  }
  // Finding nothing is a successful call with handle 0, which keeps it apart from a call that
  // failed.
  return CallResult<WindowHandle>::Ok(0);
}

CallResult<WindowHandle> SimWindowSystem::FindWindowOfClass(const std::string& windowClass,
                                                            const std::string& title) {
  calls_.push_back("FindWindowOfClass " + windowClass + " " + title);
  ++findCount_;
  CallError error;
  if (Failing("FindWindow", &error)) return CallResult<WindowHandle>::Fail(error.number, error.description);
  for (auto& [handle, window] : windows_) {
    auto known = classes_.find(handle);
    const std::string ofWindow = known == classes_.end() ? "" : known->second;
    // An empty title matches whatever title the window has, so the class alone decides.
    if (ofWindow == windowClass && (title.empty() || window.title == title)) {
      return CallResult<WindowHandle>::Ok(handle);
    }
  }
  return CallResult<WindowHandle>::Ok(0);
}

CallResult<bool> SimWindowSystem::WindowExists(WindowHandle window) {
  calls_.push_back("WindowExists " + std::to_string(window));
  CallError error;
  if (Failing("WindowExists", &error)) return CallResult<bool>::Fail(error.number, error.description);
  return CallResult<bool>::Ok(Find(window) != nullptr);
}

CallResult<bool> SimWindowSystem::BringToFront(WindowHandle window) {
  calls_.push_back("BringToFront " + std::to_string(window));
  CallError error;
  if (Failing("BringToFront", &error)) return CallResult<bool>::Fail(error.number, error.description);
  if (window == foreground_) return CallResult<bool>::Ok(true);
  auto it = windows_.find(window);
  if (it == windows_.end()) return CallResult<bool>::Ok(false);
  it->second.iconic = false;
  it->second.shown = true;
  // A refused window has already been restored and shown; only the foreground handle stays as it
  // was.
  if (refuseForeground_) return CallResult<bool>::Ok(false);
  foreground_ = window;
  return CallResult<bool>::Ok(true);
}

void SimWindowSystem::WaitForWindowChange(int maxMs) {
  ++waitCount_;
  // Virtual time passes while the search waits; windows due in that time appear.
  pump_.PassWaiting(maxMs);
}

}  // namespace kelvane
