// The window system over the user32 window functions: FindWindowA, IsWindow, and the
// foreground sequence (win32_foreground.h). Window handles are passed through as the 32-bit
// values they are (Windows keeps handles to 32 significant bits, also on 64-bit systems).
// The calls can always be made, so no result carries an error.
#pragma once
#include "platform/win32/win32_foreground.h"
#include "platform/window_system.h"

namespace kelvane {

class Win32WindowSystem final : public WindowSystem {
 public:
  explicit Win32WindowSystem(Win32ForegroundCalls& calls = RealWin32ForegroundCalls())
      : calls_(calls) {}

  CallResult<WindowHandle> FindWindowByTitle(const std::string& title) override;
  // FindWindowA(windowClass, title), with no title (null) when `title` is empty.
  CallResult<WindowHandle> FindWindowOfClass(const std::string& windowClass,
                                             const std::string& title) override;
  CallResult<bool> WindowExists(WindowHandle window) override;
  // BringWindowToFront over the calls.
  CallResult<bool> BringToFront(WindowHandle window) override;
  // Sleeps for the shorter of maxMs and 50 ms: Windows announces no change of the set of
  // top-level windows to a program without hooks, so the search polls at that pace.
  void WaitForWindowChange(int maxMs) override;

 private:
  Win32ForegroundCalls& calls_;
};

// The conversions between a window handle and its 32-bit value.
WindowHandle HandleValue(void* window);
void* WindowOfHandle(WindowHandle handle);

}  // namespace kelvane
