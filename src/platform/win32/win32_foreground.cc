// The foreground sequence over user32.
#include "platform/win32/win32_foreground.h"

#include "platform/common/front_steps.h"
#include "platform/win32/win32_window_system.h"
#include "platform/win32/windows_api.h"

namespace kelvane {
namespace {

// Supplies the user32 calls behind a replaceable interface and the steps that bring a window
// forward through it. BringWindowToFront packs three closures (read the foreground window, make
// the target foreground, show it) and leaves their running to BringToFrontBySteps. Handles are
// converted to HWND just at the user32 boundary.
HWND Hwnd(WindowHandle handle) { return static_cast<HWND>(WindowOfHandle(handle)); }

class RealCalls final : public Win32ForegroundCalls {
 public:
  WindowHandle GetForegroundWindow() override { return HandleValue(::GetForegroundWindow()); }
  int32_t GetWindowThreadProcessId(WindowHandle window) override {
    return static_cast<int32_t>(::GetWindowThreadProcessId(Hwnd(window), nullptr));
  }
  bool AttachThreadInput(int32_t fromThread, int32_t toThread, bool attach) override {
    return ::AttachThreadInput(static_cast<DWORD>(fromThread), static_cast<DWORD>(toThread),
                               attach ? TRUE : FALSE) != FALSE;
  }
  bool SetForegroundWindow(WindowHandle window) override {
    return ::SetForegroundWindow(Hwnd(window)) != FALSE;
  }
  bool IsIconic(WindowHandle window) override { return ::IsIconic(Hwnd(window)) != FALSE; }
  // The answer is user32's: whether the window was visible before, not whether the call worked.
  bool ShowWindow(WindowHandle window, int command) override {
    return ::ShowWindow(Hwnd(window), command) != FALSE;
  }
};

}  // namespace

Win32ForegroundCalls& RealWin32ForegroundCalls() {
  static RealCalls calls;
  return calls;
}

bool BringWindowToFront(Win32ForegroundCalls& calls, WindowHandle window) {
  // The user32 calls cannot fail; every step answers.
  FrontSteps steps{
      [&calls] { return CallResult<WindowHandle>::Ok(calls.GetForegroundWindow()); },
      [&calls](WindowHandle target) {
        const int32_t foregroundThread =
            calls.GetWindowThreadProcessId(calls.GetForegroundWindow());
        const int32_t targetThread = calls.GetWindowThreadProcessId(target);
        // A thread cannot be attached to itself, so windows of one thread skip the attachment.
        if (foregroundThread == targetThread) {
          return CallResult<bool>::Ok(calls.SetForegroundWindow(target));
        }
        calls.AttachThreadInput(foregroundThread, targetThread, true);
        const bool madeForeground = calls.SetForegroundWindow(target);
        // Undone even when the foreground was refused; otherwise the two threads would go on
        // sharing input state such as focus and key state.
        calls.AttachThreadInput(foregroundThread, targetThread, false);
        return CallResult<bool>::Ok(madeForeground);
      },
      [&calls](WindowHandle target) {
        // Restoring is reserved for minimised windows because SW_RESTORE would also shrink a
        // maximised one.
        return CallResult<bool>::Ok(
            calls.ShowWindow(target, calls.IsIconic(target) ? kSwRestore : kSwShow));
      }};
  return BringToFrontBySteps(window, steps).value;
}

}  // namespace kelvane
