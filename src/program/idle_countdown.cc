// The idle countdown and its label.
#include "program/idle_countdown.h"

#include <limits>

#include "program/dispatcher.h"
#include "state/kelvane.h"

namespace kelvane {

void ReloadShutCountDown(IdleCountdown& countdown, const Settings& settings) {
  countdown.iShutCountDown = settings.iIdleMinutes;
}

void OnTmrShutDown(Kelvane& form) {
  IdleCountdown& countdown = form.countdown;
  if (countdown.iShutCountDown == std::numeric_limits<int16_t>::min()) return;
  --countdown.iShutCountDown;
  if (countdown.iShutCountDown != 0) return;
  countdown.TmrShutDown->SetEnabled(false);
  ReloadShutCountDown(countdown, form.settings);
  // Without a definition of id value 1 there is no idle message: the count starts again and
  // nothing is dispatched (not whichever definition happens to come first).
  if (IBusMsgDef* idle = form.table.FindById(kIdleMessageId)) ProcessMsg(form, *idle);
  countdown.TmrShutDown->SetEnabled(true);
}

void OnTimerRefresh(const IdleCountdown& countdown, View& view) {
  view.SetLabel(StatusLabel::ShutCountDown, std::to_string(countdown.iShutCountDown) + " mn");
}

}  // namespace kelvane
