// The idle countdown: minutes of bus silence counted down once a minute by TmrShutDown; at
// zero the message with id value 1 is dispatched (nothing when no definition has that id
// value) and the count starts again. Timer_Refresh
// shows the minutes left every 5 seconds.
#pragma once

namespace kelvane {

struct Kelvane;

// iShutCountDown := vIdleTime as a whole number of minutes.
void ReloadShutCountDown(Kelvane& form);

// The tick of TmrShutDown. The count stops at -32768 rather than wrapping.
// At zero it is reloaded and the definition of id value 1, if there is one, is dispatched
// with the timer stopped.
void OnTmrShutDown(Kelvane& form);

// The tick of Timer_Refresh: lbShutCountDown shows the count followed by " mn".
void OnTimerRefresh(Kelvane& form);

}  // namespace kelvane
