// Bringing a window to the front with the user32 functions. Windows gives the foreground
// only to the thread that has the input, so the thread of the window now in front is
// attached to the target's thread around SetForegroundWindow; a minimised window is then
// restored, any other shown. The calls go through a table that tests replace, to see their
// order and arguments.
#pragma once
#include <cstdint>

#include "platform/window_system.h"

namespace kelvane {

// ShowWindow's commands as the sequence uses them.
constexpr int kSwShow = 5;     // SW_SHOW
constexpr int kSwRestore = 9;  // SW_RESTORE

// The user32 calls of the sequence, with window handles as their 32-bit values.
class Win32ForegroundCalls {
 public:
  virtual ~Win32ForegroundCalls() = default;
  virtual WindowHandle GetForegroundWindow() = 0;
  // The id of the thread that created the window.
  virtual int32_t GetWindowThreadProcessId(WindowHandle window) = 0;
  // Joins (attach true) or separates the input processing of the two threads.
  virtual bool AttachThreadInput(int32_t fromThread, int32_t toThread, bool attach) = 0;
  virtual bool SetForegroundWindow(WindowHandle window) = 0;
  virtual bool IsIconic(WindowHandle window) = 0;
  virtual bool ShowWindow(WindowHandle window, int command) = 0;
};

// The real calls.
Win32ForegroundCalls& RealWin32ForegroundCalls();

// The window already in front: true, and nothing else is done (a minimised one stays so).
// Otherwise the foreground window is read again and both windows' threads are looked up;
// when they differ, the foreground thread is attached to the target's around
// SetForegroundWindow (the program's own thread takes no part, and the attach results are
// not used). Then ShowWindow with kSwRestore when the window is minimised, else kSwShow,
// whether or not it was made the foreground window. The result of SetForegroundWindow.
bool BringWindowToFront(Win32ForegroundCalls& calls, WindowHandle window);

}  // namespace kelvane
