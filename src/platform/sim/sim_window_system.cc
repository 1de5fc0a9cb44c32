// The simulated desktop.
#include "platform/sim/sim_window_system.h"

#include "platform/sim/sim_pump.h"

namespace kelvane {

bool SimWindowSystem::Failing(const std::string& call, CallError* error) {
  auto it = failures_.find(call);
  if (it == failures_.end()) return false;
  *error = it->second;
  return true;
}

void SimWindowSystem::AddWindowAt(int64_t atUs, WindowHandle handle, Window window) {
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

CallResult<WindowHandle> SimWindowSystem::FindWindow(const std::string& title) {
  calls_.push_back("FindWindow " + title);
  ++findCount_;
  CallError error;
  if (Failing("FindWindow", &error)) return CallResult<WindowHandle>::Fail(error.number, error.description);
  for (auto& [handle, window] : windows_) {
    if (window.title == title) return CallResult<WindowHandle>::Ok(handle);
  }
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

CallResult<WindowHandle> SimWindowSystem::GetForegroundWindow() {
  calls_.push_back("GetForegroundWindow");
  CallError error;
  if (Failing("GetForegroundWindow", &error)) {
    return CallResult<WindowHandle>::Fail(error.number, error.description);
  }
  return CallResult<WindowHandle>::Ok(foreground_);
}

CallResult<int32_t> SimWindowSystem::GetWindowThreadProcessId(WindowHandle window) {
  calls_.push_back("GetWindowThreadProcessId " + std::to_string(window));
  CallError error;
  if (Failing("GetWindowThreadProcessId", &error)) {
    return CallResult<int32_t>::Fail(error.number, error.description);
  }
  const Window* found = Find(window);
  return CallResult<int32_t>::Ok(found ? found->thread : 0);
}

CallResult<bool> SimWindowSystem::AttachThreadInput(int32_t fromThread, int32_t toThread,
                                                    bool attach) {
  calls_.push_back("AttachThreadInput " + std::to_string(fromThread) + " " +
                   std::to_string(toThread) + (attach ? " true" : " false"));
  CallError error;
  if (Failing("AttachThreadInput", &error)) return CallResult<bool>::Fail(error.number, error.description);
  return CallResult<bool>::Ok(true);
}

CallResult<bool> SimWindowSystem::SetForegroundWindow(WindowHandle window) {
  calls_.push_back("SetForegroundWindow " + std::to_string(window));
  CallError error;
  if (Failing("SetForegroundWindow", &error)) return CallResult<bool>::Fail(error.number, error.description);
  if (refuseForeground_ || !Find(window)) return CallResult<bool>::Ok(false);
  foreground_ = window;
  return CallResult<bool>::Ok(true);
}

CallResult<bool> SimWindowSystem::IsIconic(WindowHandle window) {
  calls_.push_back("IsIconic " + std::to_string(window));
  CallError error;
  if (Failing("IsIconic", &error)) return CallResult<bool>::Fail(error.number, error.description);
  const Window* found = Find(window);
  return CallResult<bool>::Ok(found && found->iconic);
}

CallResult<bool> SimWindowSystem::ShowWindow(WindowHandle window, int command) {
  calls_.push_back("ShowWindow " + std::to_string(window) + " " + std::to_string(command));
  CallError error;
  if (Failing("ShowWindow", &error)) return CallResult<bool>::Fail(error.number, error.description);
  auto it = windows_.find(window);
  if (it == windows_.end()) return CallResult<bool>::Ok(false);
  if (command == kSwRestore) it->second.iconic = false;
  it->second.shown = true;
  return CallResult<bool>::Ok(true);
}

void SimWindowSystem::WaitForWindowChange(int maxMs) {
  ++waitCount_;
  // Virtual time passes while the search waits; windows due in that time appear.
  pump_.PassWaiting(maxMs);
}

}  // namespace kelvane
