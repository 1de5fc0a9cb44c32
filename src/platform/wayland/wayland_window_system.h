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
  CallResult<WindowHandle> FindWindowByTitle(const std::string& title) override;
  // By app_id; of several that match, the activated one, else the first to appear.
  CallResult<WindowHandle> FindWindowOfClass(const std::string& windowClass,
                                             const std::string& title) override;
  // True while the compositor lists the window (it has not been closed).
  CallResult<bool> WindowExists(WindowHandle window) override;
  // The window in front (ForegroundWindow) is left alone. Any other is activated (Activate)
  // and then restored when minimised (Restore). True when the window is the activated one;
  // false for a window that is gone. Each window owns its input on Wayland (the compositor
  // focuses surfaces, not clients), so no input is joined.
  CallResult<bool> BringToFront(WindowHandle window) override;
  // Waits on the compositor's connection for news about the windows, up to maxMs.
  void WaitForWindowChange(int maxMs) override;

  // The activated window; 0 when none is (the focus is on no toplevel).
  CallResult<WindowHandle> ForegroundWindow();
  // True when the compositor reports the window minimised.
  CallResult<bool> IsMinimised(WindowHandle window);

  // How long an activation and a restore wait for the compositor.
  static constexpr int kActivationWaitMs = 500;

 private:
  // Asks the compositor to activate the window and waits up to kActivationWaitMs for it to
  // become the activated one; true when it did. False for a window that is gone.
  CallResult<bool> Activate(WindowHandle window);
  // Restores a minimised window (a Wayland toplevel is otherwise always shown) and waits up
  // to kActivationWaitMs for the compositor to report it so. True when the window exists;
  // false for one that is gone.
  CallResult<bool> Restore(WindowHandle window);
  const Toplevel* Find(WindowHandle window) const;
  // A window whose app_id is *appId and whose title is *title, each only when given.
  CallResult<WindowHandle> FindMatching(const std::string* appId, const std::string* title);
  // Waits until `done` holds or kActivationWaitMs passed; the last answer of `done`.
  template <typename Predicate>
  bool WaitFor(Predicate done);

  std::unique_ptr<ToplevelSource> source_;
};

}  // namespace kelvane
