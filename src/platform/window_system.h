// The desktop's window system, as the target window needs it: find the front end's top-level
// window by its exact title or its class, tell whether it still exists, bring it to the front,
// and wait for the set of windows to change. Handles are 32-bit signed, 0 for none.
#pragma once
#include <cstdint>
#include <string>

#include "platform/call_result.h"

namespace kelvane {

using WindowHandle = int32_t;

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // A top-level window whose title is exactly `title`, or 0. Exact means letter case
  // included on X11 and Wayland; Windows compares titles without regard to letter case, as
  // its own window search does.
  virtual CallResult<WindowHandle> FindWindowByTitle(const std::string& title) = 0;
  // A top-level window of the class `windowClass` (on X11 either part of WM_CLASS, on
  // Wayland the app_id, on Windows the window class name; exact as the title is) whose title
  // is exactly `title`, or of any title when `title` is empty; 0 when there is none.
  virtual CallResult<WindowHandle> FindWindowOfClass(const std::string& windowClass,
                                                     const std::string& title) = 0;
  // True while the window exists: false once it has been closed (destroyed), and for 0.
  virtual CallResult<bool> WindowExists(WindowHandle window) = 0;
  // Makes the window the foreground (active) window and restores it when minimised. True
  // when it is the foreground window: already (then it is left as it is, even minimised), or
  // now. A window system that refuses, or a window that is gone, gives false; a failed
  // result means a call could not be made at all, and nothing after that call was done.
  // With 0 it is true only when no window is in the foreground at all.
  virtual CallResult<bool> BringToFront(WindowHandle window) = 0;

  // Blocks up to maxMs milliseconds, or less when the set of windows may have changed.
  // Lets a search for a window wait without spinning.
  virtual void WaitForWindowChange(int maxMs) = 0;
};

}  // namespace kelvane
