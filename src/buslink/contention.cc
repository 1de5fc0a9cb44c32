// Bus contention, calibration, transmit and the switched line.
#include "buslink/contention.h"

#include <algorithm>
#include <cmath>

#include "config/conversions.h"
#include "state/kelvane.h"

namespace kelvane {

int16_t EvalMsec(Kelvane& form) {
  double counter = 999999999;
  form.bBusIdle = true;  // the calibration's running flag until the timer ticks
  form.Timer_EvalMsec->SetEnabled(false);
  form.Timer_EvalMsec->SetInterval(kCalibrationMs);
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

void RestartGapTimer(Kelvane& form) {
  // Starting the timer again costs no system call, where a timer left to tick in the middle
  // of a frame would wake the program once more for the rest of the gap.
  form.iLastByteUs = form.platform.pump.NowUs();
  if (form.iGapTimerFullMs > 0) {
    form.MsgDetectTimer->SetInterval(form.iGapTimerFullMs);
    form.iGapTimerFullMs = 0;
  }
  form.MsgDetectTimer->SetEnabled(false);
  form.MsgDetectTimer->SetEnabled(true);
}

void OnMsgDetectTimer(Kelvane& form) {
  // A timer that ticks early (a coarse one) waits out the rest of the gap from the last
  // byte (within the timers' millisecond) before the bus is idle.
  const int fullMs =
      form.iGapTimerFullMs > 0 ? form.iGapTimerFullMs : form.MsgDetectTimer->Interval();
  const int64_t restUs =
      int64_t{fullMs} * 1000 - (form.platform.pump.NowUs() - form.iLastByteUs);
  if (restUs >= 500) {
    form.iGapTimerFullMs = fullMs;
    form.MsgDetectTimer->SetInterval(static_cast<int>((restUs + 500) / 1000));
    return;
  }
  form.bBusIdle = true;
  form.MsgDetectTimer->SetEnabled(false);
  if (form.iGapTimerFullMs > 0) {
    form.MsgDetectTimer->SetInterval(form.iGapTimerFullMs);  // for the next burst
    form.iGapTimerFullMs = 0;
  }
  form.TmrShutDown->SetEnabled(true);
}

bool CheckBusFree(Kelvane& form) {
  Pump& pump = form.platform.pump;
  form.bBusIdle = true;
  const int64_t end = pump.NowUs() + kProbeUs;
  do {
    pump.PassUntil(end);
  } while (pump.NowUs() < end);
  return form.bBusIdle;
}

bool SendIBusMsg(Kelvane& form, const std::string& sMsg) {
  Pump& pump = form.platform.pump;
  const int64_t deadline = pump.NowUs() + kReplyWaitUs;
  if (form.iContention == kContentionSoft) {
    // Written once the gap timer has marked the bus idle, or at the limit in any case.
    while (!form.bBusIdle && pump.NowUs() < deadline) pump.PassUntil(deadline);
  } else {
    while (!CheckBusFree(form)) {
      // A line that never falls quiet for a whole probe holds the message back only up to
      // the limit; then it is not sent at all.
      if (pump.NowUs() >= deadline) return false;
      // Until the next event (the line changing again) or a millisecond, then probe again.
      pump.PassUntil(std::min(deadline, pump.NowUs() + kProbeRetryUs));
    }
  }
  return form.platform.serial.Write(sMsg);
}

void SetSwitchedLine(Kelvane& form, const bool& bHigh) {
  form.bSwitchedLineHigh = bHigh;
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
