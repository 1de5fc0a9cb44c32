// The front-end application's window: found once at start-up by its exact caption, and
// brought to the foreground on request.
#pragma once
#include <cstdint>
#include <string>

namespace kelvane {

struct Kelvane;

// Waits, without limit, until a top-level window titled `caption` exists, and stores it in
// hAppWnd. An empty caption means no target window: hAppWnd stays 0. Between attempts it
// waits up to 100 ms for the window system to change instead of spinning; pump passes keep
// the window's timers running meanwhile.
// When the first attempt finds nothing, the view's Notice tells of the wait once, and the
// form's onWaitingForWindow runs.
void WaitForAppWindow(Kelvane& form, const std::string& caption);

// Makes hWnd the foreground window, restoring it when minimised. True when it is, or was
// made, the foreground window. A window-system call that cannot be made at all is shown in
// a message box and gives false.
bool ForceForegroundWindow(Kelvane& form, int32_t hWnd);

}  // namespace kelvane
