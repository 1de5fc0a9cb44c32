// The idle countdown's state: the minutes of bus silence left, the mode Soft's
// inter-message gap timing that says when the silence begins, and the countdown's timers.
// Kept by the idle countdown and the gap timer alone.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/timer.h"

namespace kelvane {

struct IdleCountdown {
  int16_t iShutCountDown = 0;
  // Mode Soft: the time of the last received byte on the pump's clock, from which the
  // inter-message gap counts; while the gap timer waits out the rest of a gap, iGapTimerFullMs
  // keeps its full interval (0 while it runs that interval).
  int64_t iLastByteUs = INT64_MIN / 2;
  int iGapTimerFullMs = 0;
  std::unique_ptr<Timer> Timer_Refresh;   // enabled, 5000 ms: shows the minutes left
  std::unique_ptr<Timer> TmrShutDown;     // enabled, 0 ms (does not tick): a minute of silence
  std::unique_ptr<Timer> MsgDetectTimer;  // enabled, 0 ms (does not tick): the gap timer
};

}  // namespace kelvane
