// The one rule by which the window systems bring a window to the front, over the steps each
// takes in its own way: the window already in front is left as it is, even minimised; any
// other is activated and then restored (or shown), and the activation's answer is the result.
#pragma once
#include <functional>

#include "platform/window_system.h"

namespace kelvane {

struct FrontSteps {
  // The window in front now; 0 for none.
  std::function<CallResult<WindowHandle>()> foreground;
  // Makes the window the foreground window; true when it now is.
  std::function<CallResult<bool>(WindowHandle)> activate;
  // Restores the window when it is minimised, else shows it; whatever the activation gave.
  std::function<CallResult<bool>(WindowHandle)> restore;
};

// WindowSystem::BringToFront by these steps. A step that fails ends it with that failure:
// nothing after it is done.
CallResult<bool> BringToFrontBySteps(WindowHandle window, const FrontSteps& steps);

}  // namespace kelvane
