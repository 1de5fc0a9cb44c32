// Bus contention, calibration, transmit and the switched line.
#include "buslink/contention.h"

#include <algorithm>
#include <cmath>

#include "config/conversions.h"

namespace kelvane {

int16_t EvalMsec(RunState& run, Timer& evalTimer, Pump& pump) {
  double counter = 999999999;
  run.CalibrationRunning() = true;  // until the timer ticks
  evalTimer.SetEnabled(false);
  evalTimer.SetInterval(kCalibrationMs);
  evalTimer.SetEnabled(true);
  while (run.CalibrationRunning()) {
    counter -= 1;
    pump.Pass();
  }
  return PassesPerMs(999999999 - counter, evalTimer.Interval());
}

int16_t PassesPerMs(double passes, int intervalMs) {
  return RoundToInt16(passes / intervalMs).value_or(32767);
}

void OnTimerEvalMsec(RunState& run, Timer& evalTimer) {
  run.CalibrationRunning() = false;
  evalTimer.SetEnabled(false);
}

void RestartGapTimer(IdleCountdown& countdown, Pump& pump) {
  // Starting the timer again costs no system call, where a timer left to tick in the middle
  // of a frame would wake the program once more for the rest of the gap.
  countdown.iLastByteUs = pump.NowUs();
  if (countdown.iGapTimerFullMs > 0) {
    countdown.MsgDetectTimer->SetInterval(countdown.iGapTimerFullMs);
    countdown.iGapTimerFullMs = 0;
  }
  countdown.MsgDetectTimer->SetEnabled(false);
  countdown.MsgDetectTimer->SetEnabled(true);
}

void OnMsgDetectTimer(IdleCountdown& countdown, RunState& run, Pump& pump) {
  // A timer that ticks early (a coarse one) waits out the rest of the gap from the last
  // byte (within the timers' millisecond) before the bus is idle.
  const int fullMs =
      countdown.iGapTimerFullMs > 0 ? countdown.iGapTimerFullMs : countdown.MsgDetectTimer->Interval();
  const int64_t restUs =
      int64_t{fullMs} * 1000 - (pump.NowUs() - countdown.iLastByteUs);
  if (restUs >= 500) {
    countdown.iGapTimerFullMs = fullMs;
    countdown.MsgDetectTimer->SetInterval(static_cast<int>((restUs + 500) / 1000));
    return;
  }
  run.bBusIdle = true;
  countdown.MsgDetectTimer->SetEnabled(false);
  if (countdown.iGapTimerFullMs > 0) {
    countdown.MsgDetectTimer->SetInterval(countdown.iGapTimerFullMs);  // for the next burst
    countdown.iGapTimerFullMs = 0;
  }
  countdown.TmrShutDown->SetEnabled(true);
}

bool CheckBusFree(RunState& run, Pump& pump) {
  run.bBusIdle = true;
  const int64_t end = pump.NowUs() + kProbeUs;
  do {
    pump.PassUntil(end);
  } while (pump.NowUs() < end);
  return run.bBusIdle;
}

bool SendIBusMsg(const Settings& settings, RunState& run, const Platform& platform,
                 const std::string& sMsg) {
  Pump& pump = platform.pump;
  const int64_t deadline = pump.NowUs() + kReplyWaitUs;
  if (settings.iContention == kContentionSoft) {
    // Written once the gap timer has marked the bus idle, or at the limit in any case.
    while (!run.bBusIdle && pump.NowUs() < deadline) pump.PassUntil(deadline);
  } else {
    while (!CheckBusFree(run, pump)) {
      // A line that never falls quiet for a whole probe holds the message back only up to
      // the limit; then it is not sent at all.
      if (pump.NowUs() >= deadline) return false;
      // Until the next event (the line changing again) or a millisecond, then probe again.
      pump.PassUntil(std::min(deadline, pump.NowUs() + kProbeRetryUs));
    }
  }
  return platform.serial.Write(sMsg);
}

void SetSwitchedLine(const Settings& settings, BusLink& link, const Platform& platform,
                     const bool& bHigh) {
  link.bSwitchedLineHigh = bHigh;
  const std::string state = bHigh ? "HIGH" : "LOW";
  std::string label;
  switch (settings.iSwitchedLine) {
    case kSwitchedNone:
      label = "No";
      break;
    case kSwitchedDtr:
      platform.serial.SetDtr(bHigh);
      label = "DTR " + state;
      break;
    case kSwitchedRts:
      platform.serial.SetRts(bHigh);
      label = "RTS " + state;
      break;
    default:
      label = "UNKNOW??";
      break;
  }
  platform.view.SetLabel(StatusLabel::SwitchedLine, label);
}

}  // namespace kelvane
