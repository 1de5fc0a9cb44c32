// The simulated desktop under the shared window system contract, on virtual time: the core's
// tests stand on it, so it must answer as the real desktops do.
#include "platform/sim/sim_window_system.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/contract/window_system_contract.h"
#include "platform/sim/sim_pump.h"

namespace kelvane {
namespace {

// Puts SimWindowSystem through the shared contract tests. SimSubject owns the pump and the
// simulated system. The SimWindow objects it hands out hold only a handle and a reference back to
// that system, so they must not outlive the subject. Time is read from the pump alone, which is
// also what delayed windows are scheduled against.
class SimWindow : public ContractWindow {
 public:
  SimWindow(SimWindowSystem& windows, WindowHandle handle) : windows_(windows), handle_(handle) {}
  WindowHandle handle() const override { return handle_; }
  void Close() override { windows_.RemoveWindow(handle_); }

 private:
  SimWindowSystem& windows_;
  WindowHandle handle_;
};

class SimSubject : public WindowSystemSubject {
 public:
  WindowSystem& windows() override { return windows_; }
  std::unique_ptr<ContractWindow> Open(const std::string& title,
                                       const std::string& windowClass) override {
    const WindowHandle handle = next_++;
    windows_.AddWindow(handle, {title});
    windows_.SetWindowClass(handle, windowClass);
    return std::make_unique<SimWindow>(windows_, handle);
  }
  bool OpenLater(const std::string& title, int delayMs) override {
    // The pump counts microseconds: at 2000 us a delay of 50 ms gives 52000 us. The handle is
    // taken now, not when the window appears.
    windows_.AddWindowAt(pump_.NowUs() + delayMs * 1000LL, next_++, {title});
    return true;
  }
  bool Minimise(const ContractWindow& window) override {
    const SimWindowSystem::Window* shown = windows_.Find(window.handle());
    if (shown == nullptr) return false;
    windows_.AddWindow(window.handle(), {shown->title, true, shown->shown});
    // A minimised window must not stay in the foreground; 0 stands for no window and cannot clash,
    // as handles start at 0x100.
    if (windows_.Foreground() == window.handle()) windows_.SetForeground(0);
    return true;
  }
  CallResult<WindowHandle> Foreground() override {
    return CallResult<WindowHandle>::Ok(windows_.Foreground());
  }
  CallResult<bool> Minimised(WindowHandle window) override {
    const SimWindowSystem::Window* shown = windows_.Find(window);
    // An unknown handle answers false, not a failed call.
    return CallResult<bool>::Ok(shown != nullptr && shown->iconic);
  }
  bool Viewable(WindowHandle window) override {
    const SimWindowSystem::Window* shown = windows_.Find(window);
    return shown != nullptr && shown->shown && !shown->iconic;
  }
  long long NowMs() override { return pump_.NowUs() / 1000; }

 private:
  SimPump pump_;
  // Declared after pump_, which it is built from: members are constructed in declaration order.
  SimWindowSystem windows_{pump_};
  WindowHandle next_ = 0x100;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Sim, WindowSystemContract, SimSubject);

}  // namespace
}  // namespace kelvane
