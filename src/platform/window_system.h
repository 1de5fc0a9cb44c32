// The desktop's window system: find the front-end's top-level window by its exact title or
// its class, tell and change the foreground window. Handles are 32-bit signed, 0 for none. A "thread"
// is whatever owns the window's input (on X11 its client); attaching input may be a no-op.
#pragma once
#include <cstdint>
#include <string>

#include "platform/call_result.h"

namespace kelvane {

using WindowHandle = int32_t;

constexpr int kSwShow = 5;
constexpr int kSwRestore = 9;

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // A top-level window whose title is exactly `title`, or 0.
  virtual CallResult<WindowHandle> FindWindow(const std::string& title) = 0;
  // A top-level window of the class `windowClass` (on X11 either part of WM_CLASS, on
  // Wayland the app_id, on Windows the window class name; exact, case included) whose title
  // is exactly `title`, or of any title when `title` is empty; 0 when there is none.
  virtual CallResult<WindowHandle> FindWindowOfClass(const std::string& windowClass,
                                                     const std::string& title) = 0;
  // True while the window exists: false once it has been closed (destroyed), and for 0.
  virtual CallResult<bool> WindowExists(WindowHandle window) = 0;
  // The current foreground (active) window, 0 when there is none.
  virtual CallResult<WindowHandle> GetForegroundWindow() = 0;
  // The id of the thread (client) that owns the window's input.
  virtual CallResult<int32_t> GetWindowThreadProcessId(WindowHandle window) = 0;
  // Joins (attach true) or separates the input processing of two threads.
  virtual CallResult<bool> AttachThreadInput(int32_t fromThread, int32_t toThread,
                                             bool attach) = 0;
  // True when the window was brought to the foreground.
  virtual CallResult<bool> SetForegroundWindow(WindowHandle window) = 0;
  // True when the window is minimised.
  virtual CallResult<bool> IsIconic(WindowHandle window) = 0;
  // kSwRestore or kSwShow.
  virtual CallResult<bool> ShowWindow(WindowHandle window, int command) = 0;

  // Blocks up to maxMs milliseconds, or less when the set of windows may have changed.
  // Lets a search for a window wait without spinning.
  virtual void WaitForWindowChange(int maxMs) = 0;
};

}  // namespace kelvane
