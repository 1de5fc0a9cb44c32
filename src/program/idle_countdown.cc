// The idle countdown and its label.
#include "program/idle_countdown.h"

#include <limits>

#include "config/conversions.h"
#include "program/dispatcher.h"
#include "state/kelvane.h"

namespace kelvane {

void ReloadShutCountDown(Kelvane& form) {
  // vIdleTime was checked at start-up to convert; a value that somehow does not keeps the
  // count where it is rather than inventing one. Converted again only when it changed.
  if (form.vIdleTime != form.sIdleTimeConverted || !form.iIdleMinutes) {
    form.sIdleTimeConverted = form.vIdleTime;
    form.iIdleMinutes = TextToInt16(form.vIdleTime);
  }
  if (form.iIdleMinutes) form.iShutCountDown = *form.iIdleMinutes;
}

void OnTmrShutDown(Kelvane& form) {
  if (form.iShutCountDown == std::numeric_limits<int16_t>::min()) return;
  --form.iShutCountDown;
  if (form.iShutCountDown != 0) return;
  form.TmrShutDown->SetEnabled(false);
  ReloadShutCountDown(form);
  // Without a definition of id value 1 there is no idle message: the count starts again and
  // nothing is dispatched (not whichever definition happens to come first).
  if (IBusMsgDef* idle = form.FindById(kIdleMessageId)) ProcessMsg(form, *idle);
  form.TmrShutDown->SetEnabled(true);
}

void OnTimerRefresh(Kelvane& form) {
  form.platform.view.SetLabel(StatusLabel::ShutCountDown,
                              std::to_string(form.iShutCountDown) + " mn");
}

}  // namespace kelvane
