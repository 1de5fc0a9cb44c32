// Finding and raising the target application's window.
#include "host/target_window.h"

#include "state/kelvane.h"

namespace kelvane {
namespace {

constexpr int kWindowWaitMs = 100;

// Shows why a window-system call could not be made.
bool ReportCallError(View& view, const CallError& error) {
  ShowBox(view,
          "An error occured in modFunctions.ForceForegroundWindow  " + error.description + " " +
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

bool HasAppWindowTarget(const Settings& settings) {
  return !settings.sAppCaption.empty() || !settings.sAppClass.empty();
}

CallResult<WindowHandle> FindAppWindow(const Settings& settings, WindowSystem& windows,
                                       const std::string& caption) {
  if (settings.sAppClass.empty()) return windows.FindWindowByTitle(caption);
  return windows.FindWindowOfClass(settings.sAppClass, caption);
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
    CallResult<WindowHandle> found = FindAppWindow(form.settings, windows, caption);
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

bool ForceForegroundWindow(const Platform& platform, int32_t hWnd) {
  CallResult<bool> inFront = platform.windows.BringToFront(hWnd);
  if (inFront.failed) return ReportCallError(platform.view, inFront.error);
  return inFront.value;
}

bool ReadyAppWindowForKeys(const Settings& settings, RunState& run, const Platform& platform) {
  if (!HasAppWindowTarget(settings)) {
    if (settings.bForceForegroundOnEvent) ForceForegroundWindow(platform, run.hAppWnd);
    return true;
  }
  // The window is ready when it exists and, if asked for, is now in front.
  auto ready = [&settings, &platform](WindowHandle window) {
    CallResult<bool> exists = platform.windows.WindowExists(window);
    if (exists.failed || !exists.value) return false;
    return !settings.bForceForegroundOnEvent || ForceForegroundWindow(platform, window);
  };
  if (ready(run.hAppWnd)) return true;
  CallResult<WindowHandle> again = FindAppWindow(settings, platform.windows, settings.sAppCaption);
  // The same handle again is a new window where the window system reuses ids (X11).
  if (again.failed || again.value == 0) return false;
  run.hAppWnd = again.value;
  return ready(run.hAppWnd);
}

}  // namespace kelvane
