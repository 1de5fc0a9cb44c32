// Finding and raising the target application's window.
#include "host/target_window.h"

#include "state/kelvane.h"

namespace kelvane {
namespace {

constexpr int kWindowWaitMs = 100;

// Shows why a window-system call could not be made.
bool ReportCallError(Kelvane& form, const CallError& error) {
  form.Box("An error occured in modFunctions.ForceForegroundWindow  " + error.description + " " +
               std::to_string(error.number),
           MsgBoxIcon::None, MsgBoxButtons::Ok);
  return false;
}

}  // namespace

std::string AppWindowDescription(const std::string& caption, const std::string& windowClass) {
  if (windowClass.empty()) return "the window \"" + caption + "\"";
  if (caption.empty()) return "a window of the class \"" + windowClass + "\"";
  return "the window \"" + caption + "\" of the class \"" + windowClass + "\"";
}

std::string AppWindowKeys(const std::string& caption, const std::string& windowClass) {
  if (windowClass.empty()) return "AppCaptionSendEventTo";
  if (caption.empty()) return "AppClassSendEventTo";
  return "AppCaptionSendEventTo and AppClassSendEventTo";
}

bool HasAppWindowTarget(const Kelvane& form) {
  return !form.settings.sAppCaption.empty() || !form.settings.sAppClass.empty();
}

CallResult<WindowHandle> FindAppWindow(Kelvane& form, const std::string& caption) {
  if (form.settings.sAppClass.empty()) return form.platform.windows.FindWindowByTitle(caption);
  return form.platform.windows.FindWindowOfClass(form.settings.sAppClass, caption);
}

void WaitForAppWindow(Kelvane& form, const std::string& caption) {
  if (caption.empty() && form.settings.sAppClass.empty()) return;
  Pump& pump = form.platform.pump;
  WindowSystem& windows = form.platform.windows;
  bool told = false;  // the wait is announced once
  for (;;) {
    pump.Pass();
    // A window system that cannot be reached yet counts as "not found": the next attempt
    // tries again.
    CallResult<WindowHandle> found = FindAppWindow(form, caption);
    form.run.hAppWnd = found.failed ? 0 : found.value;
    if (form.run.hAppWnd != 0) return;
    if (!told) {
      const bool both = !caption.empty() && !form.settings.sAppClass.empty();
      form.platform.view.Notice("waiting for " + AppWindowDescription(caption, form.settings.sAppClass) +
                                " (" + AppWindowKeys(caption, form.settings.sAppClass) +
                                " in [Settings]); start the front end, " +
                                (both ? "or clear the keys" : "or clear the key") +
                                " to run without one");
      told = true;
      if (form.onWaitingForWindow) form.onWaitingForWindow();
    }
    windows.WaitForWindowChange(kWindowWaitMs);
    pump.Pass();
  }
}

bool ForceForegroundWindow(Kelvane& form, int32_t hWnd) {
  CallResult<bool> inFront = form.platform.windows.BringToFront(hWnd);
  if (inFront.failed) return ReportCallError(form, inFront.error);
  return inFront.value;
}

bool ReadyAppWindowForKeys(Kelvane& form) {
  if (!HasAppWindowTarget(form)) {
    if (form.settings.bForceForegroundOnEvent) ForceForegroundWindow(form, form.run.hAppWnd);
    return true;
  }
  // The window is ready when it exists and, if asked for, is now in front.
  auto ready = [&form](WindowHandle window) {
    CallResult<bool> exists = form.platform.windows.WindowExists(window);
    if (exists.failed || !exists.value) return false;
    return !form.settings.bForceForegroundOnEvent || ForceForegroundWindow(form, window);
  };
  if (ready(form.run.hAppWnd)) return true;
  CallResult<WindowHandle> again = FindAppWindow(form, form.settings.sAppCaption);
  // The same handle again is a new window where the window system reuses ids (X11).
  if (again.failed || again.value == 0) return false;
  form.run.hAppWnd = again.value;
  return ready(form.run.hAppWnd);
}

}  // namespace kelvane
