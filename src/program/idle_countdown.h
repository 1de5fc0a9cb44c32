// The idle countdown: minutes of bus silence counted down once a minute by TmrShutDown; at
// zero the message with id value 1 is dispatched (nothing when no definition has that id
// value) and the count starts again. Timer_Refresh
// shows the minutes left every 5 seconds.
#pragma once
#include "platform/view.h"
#include "state/idle_countdown_state.h"
#include "state/settings.h"

namespace kelvane {

struct Kelvane;

// iShutCountDown := the idle time in whole minutes (converted once, when it was read).
void ReloadShutCountDown(IdleCountdown& countdown, const Settings& settings);

// The tick of TmrShutDown. The count stops at -32768 rather than wrapping.
// At zero it is reloaded and the definition of id value 1, if there is one, is dispatched
// with the timer stopped.
void OnTmrShutDown(Kelvane& form);

// The tick of Timer_Refresh: lbShutCountDown shows the count followed by " mn".
void OnTimerRefresh(const IdleCountdown& countdown, View& view);

}  // namespace kelvane
