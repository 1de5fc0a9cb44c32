// The receive path.
#include "program/receive_path.h"

#include "program/idle_countdown.h"
#include "messages/matcher.h"
#include "program/dispatcher.h"
#include "state/kelvane.h"

namespace kelvane {
namespace {

// The modem-line event that counts as bus activity in each contention mode (0: none).
int16_t ActivityEventOf(int16_t contention) {
  switch (contention) {
    case 2: return kCommEvRing;
    case 3: return kCommEvCts;
    case 4: return kCommEvCd;
    case 5: return kCommEvDsr;
    default: return 0;
  }
}

}  // namespace

void OnComm(Kelvane& form, const SerialEvent& event) {
  if (event.commEvent == kCommEvReceive) {
    if (form.iContention == 0) {
      form.bBusIdle = false;
      form.MsgDetectTimer->SetEnabled(false);
      form.MsgDetectTimer->SetEnabled(true);
      form.TmrShutDown->SetEnabled(false);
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
