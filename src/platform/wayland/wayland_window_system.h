// The window system on a Wayland compositor, over its list of top-level windows: windows are
// found by their exact title, the foreground window is the activated one, and raising asks
// the compositor to activate a window. Handles are the toplevel source's numbers.
#pragma once
#include <memory>
#include <string>

#include "platform/wayland/toplevel_source.h"
#include "platform/window_system.h"

namespace kelvane {

class WaylandWindowSystem : public WindowSystem {
 public:
  explicit WaylandWindowSystem(std::unique_ptr<ToplevelSource> source);
  ~WaylandWindowSystem() override;

  // The wanted title is 8-bit text read as UTF-8, else Latin-1, and compared exactly with the
  // window titles (UTF-8). Of several windows with the title, the activated one, else the
  // one that appeared first. 0 for none.
  CallResult<WindowHandle> FindWindow(const std::string& title) override;
  // By app_id; of several that match, the activated one, else the first to appear.
  CallResult<WindowHandle> FindWindowOfClass(const std::string& windowClass,
                                             const std::string& title) override;
  // True while the compositor lists the window (it has not been closed).
  CallResult<bool> WindowExists(WindowHandle window) override;
  // The activated window; 0 when none is (the focus is on no toplevel).
  CallResult<WindowHandle> GetForegroundWindow() override;
  // Each window owns its input on Wayland (the compositor focuses surfaces, not clients), so
  // a window is its own "thread": the window itself, 0 for none.
  CallResult<int32_t> GetWindowThreadProcessId(WindowHandle window) override;
  // Nothing to join. Always succeeds.
  CallResult<bool> AttachThreadInput(int32_t fromThread, int32_t toThread,
                                     bool attach) override;
  // Asks the compositor to activate the window and waits up to kActivationWaitMs for it to
  // become the activated one; true when it did. False for a window that is gone.
  CallResult<bool> SetForegroundWindow(WindowHandle window) override;
  // True when the compositor reports the window minimised.
  CallResult<bool> IsIconic(WindowHandle window) override;
  // Both commands restore a minimised window (a Wayland toplevel is otherwise always shown)
  // and wait up to kActivationWaitMs for the compositor to report it so. True when the window
  // exists; false for one that is gone.
  CallResult<bool> ShowWindow(WindowHandle window, int command) override;
  // Waits on the compositor's connection for news about the windows, up to maxMs.
  void WaitForWindowChange(int maxMs) override;

  // How long SetForegroundWindow and ShowWindow wait for the compositor.
  static constexpr int kActivationWaitMs = 500;

 private:
  const Toplevel* Find(WindowHandle window) const;
  // A window whose app_id is *appId and whose title is *title, each only when given.
  CallResult<WindowHandle> FindMatching(const std::string* appId, const std::string* title);
  // Waits until `done` holds or kActivationWaitMs passed; the last answer of `done`.
  template <typename Predicate>
  bool WaitFor(Predicate done);

  std::unique_ptr<ToplevelSource> source_;
};

}  // namespace kelvane
