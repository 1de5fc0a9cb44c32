// The receive path.
#include "program/receive_path.h"

#include "program/idle_countdown.h"
#include "buslink/com_port.h"
#include "messages/matcher.h"
#include "program/dispatcher.h"
#include "state/kelvane.h"

namespace kelvane {
namespace {

// The modem-line event that counts as bus activity in each contention mode (0: none).
int16_t ActivityEventOf(int16_t contention) {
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
    if (event.lost > 0) ResetAllMatches(form);
    if (event.episodeLost > 0) {
      const std::string text =
          "Receive buffer overflow: " + std::to_string(event.episodeLost) + " bytes lost";
      form.platform.view.Notice(text);
      if (form.bLogMode) form.platform.view.LogAdd(text);
    }
    return;
  }
  if (event.commEvent == kCommEvReceive) {
    if (form.iContention == kContentionSoft) {
      // The gap runs from this byte: the gap timer, started by the first byte of a burst,
      // waits out the rest of it when it ticks (OnMsgDetectTimer).
      form.bBusIdle = false;
      form.iLastByteUs = form.platform.pump.NowUs();
      if (!form.MsgDetectTimer->Enabled()) form.MsgDetectTimer->SetEnabled(true);
      if (form.TmrShutDown->Enabled()) form.TmrShutDown->SetEnabled(false);
      ReloadShutCountDown(form);
    }
    MatchIncoming(form, event.input, ProcessMsg);
    return;
  }
  if (event.commEvent == ActivityEventOf(form.iContention) && event.commEvent != 0) {
    form.bBusIdle = false;
    form.TmrShutDown->SetEnabled(false);
    ReloadShutCountDown(form);
  }
}

}  // namespace kelvane
