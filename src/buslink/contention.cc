// Bus contention, calibration, transmit and the switched line.
#include "buslink/contention.h"

#include <cmath>

#include "config/conversions.h"
#include "state/kelvane.h"

namespace kelvane {

int16_t EvalMsec(Kelvane& form) {
  double counter = 999999999;
  form.bBusIdle = true;  // the calibration's running flag until the timer ticks
  form.Timer_EvalMsec->SetEnabled(false);
  form.Timer_EvalMsec->SetInterval(500);
  form.Timer_EvalMsec->SetEnabled(true);
  while (form.bBusIdle) {
    counter -= 1;
    form.platform.pump.Pass();
  }
  return PassesPerMs(999999999 - counter, form.Timer_EvalMsec->Interval());
}

int16_t PassesPerMs(double passes, int intervalMs) {
  return RoundToInt16(passes / intervalMs).value_or(32767);
}

void OnTimerEvalMsec(Kelvane& form) {
  form.bBusIdle = false;
  form.Timer_EvalMsec->SetEnabled(false);
}

void OnMsgDetectTimer(Kelvane& form) {
  form.bBusIdle = true;
  form.MsgDetectTimer->SetEnabled(false);
  form.TmrShutDown->SetEnabled(true);
}

bool CheckBusFree(Kelvane& form) {
  form.bBusIdle = true;
  // The ceiling of iLoopsPerMs x 0.11, in whole numbers so that 100 gives exactly 11.
  int64_t passes = (int64_t{form.iLoopsPerMs} * 11 + 99) / 100;
  for (int64_t c = passes; c > 0; --c) form.platform.pump.Pass();
  return form.bBusIdle;
}

bool SendIBusMsg(Kelvane& form, const std::string& sMsg) {
  if (form.iContention == kContentionSoft) {
    for (int64_t c = int64_t{form.iLoopsPerMs} * 5000; c != 0 && !form.bBusIdle; --c) {
      form.platform.pump.Pass();
    }
  } else {
    while (!CheckBusFree(form)) form.platform.pump.Pass();
  }
  return form.platform.serial.Write(sMsg);
}

void SetSwitchedLine(Kelvane& form, const bool& bHigh) {
  const std::string state = bHigh ? "HIGH" : "LOW";
  std::string label;
  switch (form.iSwitchedLine) {
    case kSwitchedNone:
      label = "No";
      break;
    case kSwitchedDtr:
      form.platform.serial.SetDtr(bHigh);
      label = "DTR " + state;
      break;
    case kSwitchedRts:
      form.platform.serial.SetRts(bHigh);
      label = "RTS " + state;
      break;
    default:
      label = "UNKNOW??";
      break;
  }
  form.platform.view.SetLabel(StatusLabel::SwitchedLine, label);
}

}  // namespace kelvane
