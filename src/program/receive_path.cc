// The receive path.
#include "program/receive_path.h"

#include "program/idle_countdown.h"
#include "buslink/com_port.h"
#include "buslink/contention.h"
#include "messages/matcher.h"
#include "program/dispatcher.h"
#include "state/kelvane.h"

namespace kelvane {
namespace {

// The modem-line event that counts as bus activity in each contention mode (0: none).
int16_t ActivityEventOf(int16_t contention) {
  // Soft and CTS/RTS have no case here and give 0; Soft counts received bytes as activity instead,
  // in OnComm.
  switch (contention) {
    case kContentionRing: return kCommEvRing;
    case kContentionCts: return kCommEvCts;
    case kContentionCd: return kCommEvCd;
    case kContentionDsr: return kCommEvDsr;
    default: return 0;
  }
}

}  // namespace

void OnComm(Kelvane& form, const SerialEvent& event) {
  if (event.commEvent == kCommEvDeviceLost) {
    OnComPortLost(form, event.input);
    return;
  }
  if (event.commEvent == kCommEvRxOver) {
    // Bytes were lost here: whatever frame they belonged to is broken.
    if (event.lost > 0) ResetAllMatches(form.table);
    // Tested apart from the loss above: one event can carry both, and a report at the end of an
    // episode may come with no new loss.
    if (event.episodeLost > 0) {
      const std::string text =
          "Receive buffer overflow: " + std::to_string(event.episodeLost) + " bytes lost";
      form.platform.view.Notice(text);
      if (form.run.bLogMode) form.platform.view.LogAdd(text);
    }
    return;
  }
  if (event.commEvent == kCommEvReceive) {
    if (form.settings.iContention == kContentionSoft) {
      form.run.bBusIdle = false;
      RestartGapTimer(form.countdown, form.platform.pump);
      // The countdown stands still during traffic and is refilled, so the silence that follows is
      // counted from the full number of minutes.
      if (form.countdown.TmrShutDown->Enabled()) form.countdown.TmrShutDown->SetEnabled(false);
      ReloadShutCountDown(form.countdown, form.settings);
    }
    // Matching comes last, so in mode Soft a definition dispatched from here runs with the bus
    // already marked busy.
    MatchIncoming(form.table, event.input, [&form](IBusMsgDef& def) { ProcessMsg(form, def); });
    return;
  }
  // The test against 0 keeps an event numbered 0 from counting as activity in the modes without an
  // activity event.
  if (event.commEvent == ActivityEventOf(form.settings.iContention) && event.commEvent != 0) {
    form.run.bBusIdle = false;
    form.countdown.TmrShutDown->SetEnabled(false);
    ReloadShutCountDown(form.countdown, form.settings);
  }
}

}  // namespace kelvane
