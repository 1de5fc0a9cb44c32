// Bringing a window to the front, step by step.
#include "platform/common/front_steps.h"

namespace kelvane {

// Runs foreground, activate and restore in turn and passes on the first failure; an activation
// that answers false without failing still lets the restore run, and that false is the result.
CallResult<bool> BringToFrontBySteps(WindowHandle window, const FrontSteps& steps) {
  CallResult<WindowHandle> front = steps.foreground();
  if (front.failed) return CallResult<bool>::Fail(front.error.number, front.error.description);
  if (front.value == window) return CallResult<bool>::Ok(true);
  CallResult<bool> activated = steps.activate(window);
  if (activated.failed) return activated;
  CallResult<bool> restored = steps.restore(window);
  if (restored.failed) return restored;
  return activated;
}

}  // namespace kelvane
