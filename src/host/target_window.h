// The front-end application's window: found at start-up by its exact caption, its class or
// both, brought to the foreground on request, and found again when it has gone before keys
// are typed.
#pragma once
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/window_system.h"
#include "state/run_state.h"
#include "state/settings.h"

namespace kelvane {

struct Kelvane;

// True when a target window is configured: a caption (sAppCaption) or a class (sAppClass).
bool HasAppWindowTarget(const Settings& settings);

// The target window as people read it: the window "Navit", a window of the class "vlc", or
// the window "Navit" of the class "navit".
std::string AppWindowDescription(const std::string& caption, const std::string& windowClass);
// The [Settings] keys that describe it: "AppCaptionSendEventTo", "AppClassSendEventTo", or
// "AppCaptionSendEventTo and AppClassSendEventTo".
std::string AppWindowKeys(const std::string& caption, const std::string& windowClass);

// The one rule by which the target window is looked up: a top-level window titled exactly
// `caption` and, when settings.sAppClass is set, of that class; of that class alone when
// `caption` is empty. Every search for the target (start-up's wait, the lookup again before
// keystrokes, the configuration check) goes through here. Fails when the window system
// cannot be reached.
CallResult<WindowHandle> FindAppWindow(const Settings& settings, WindowSystem& windows,
                                       const std::string& caption);

// Waits, without limit, until the target window (`caption` and sAppClass, as FindAppWindow
// has them) exists, and stores it in hAppWnd. It takes the whole form for the
// onWaitingForWindow callback besides the settings, the run-time state and the seams.
// Neither a caption nor a class means no target window: hAppWnd stays 0. Between attempts
// it waits up to 100 ms for the window system to change instead of spinning; pump passes
// keep the window's timers running meanwhile.
// When the first attempt finds nothing, the view's Notice tells of the wait once, and the
// form's onWaitingForWindow runs.
void WaitForAppWindow(Kelvane& form, const std::string& caption);

// Makes hWnd the foreground window, restoring it when minimised (the window system's
// BringToFront). True when it is, or was made, the foreground window. A window-system call
// that cannot be made at all is shown in a message box (the view's) and gives false.
bool ForceForegroundWindow(const Platform& platform, int32_t hWnd);

// Readies the target window for a key string; true when the keys may be typed. Without a
// target window (neither caption nor class) the keys go to the active window as ever, raised first
// when bForceForegroundOnEvent asks for it. With one, the keys must not reach another
// program: the window must still exist and, with bForceForegroundOnEvent, be made the
// foreground window. When either fails, the window is looked up again by its caption (a
// front end that restarted has a new window) and hAppWnd follows it; false when that finds
// no other window or it cannot be raised either.
bool ReadyAppWindowForKeys(const Settings& settings, RunState& run, const Platform& platform);

}  // namespace kelvane
