// Waiting for a free bus and writing onto it, the calibration of pump passes per
// millisecond, and the switched modem-control line. Every wait is a loop of pump passes that
// sleep until an event or the wait's end on the pump's monotonic clock, so handlers (received
// bytes, timer ticks, clicks) run inside it and nothing spins.
#pragma once
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "state/bus_link.h"
#include "state/idle_countdown_state.h"
#include "state/run_state.h"
#include "state/settings.h"

namespace kelvane {

// The wait for a free bus before a reply, in every mode: about 5 seconds.
constexpr int64_t kReplyWaitUs = 5'000'000;
// The window of one bus-free probe: 0.11 ms.
constexpr int64_t kProbeUs = 110;
// After a probe that saw activity, the wait for the next event before probing again.
constexpr int64_t kProbeRetryUs = 1'000;
// The calibration's measuring time. It sizes nothing (the waits run on the clock);
// the pass rate it measures stays in iLoopsPerMs for diagnostics, at the cost of spinning
// only this long.
constexpr int kCalibrationMs = 2;

// Counts pump passes for kCalibrationMs of `evalTimer` (Timer_EvalMsec, whose tick runs
// OnTimerEvalMsec) and returns the passes per millisecond, rounded half to even and limited
// to 32767. It runs while run.CalibrationRunning().
int16_t EvalMsec(RunState& run, Timer& evalTimer, Pump& pump);

// Passes per millisecond from a count of passes over intervalMs: rounded half to even,
// limited to 32767 for a machine too fast for the 16-bit result.
int16_t PassesPerMs(double passes, int intervalMs);

// The tick of Timer_EvalMsec: ends the calibration.
void OnTimerEvalMsec(RunState& run, Timer& evalTimer);

// Mode Soft, at a received byte: the inter-message gap starts again from now.
void RestartGapTimer(IdleCountdown& countdown, Pump& pump);

// The tick of MsgDetectTimer: once the inter-message gap has passed in silence since the last
// received byte (iLastByteUs), the bus is idle and the idle countdown runs; before that, the
// timer is armed again for the rest of the gap.
void OnMsgDetectTimer(IdleCountdown& countdown, RunState& run, Pump& pump);

// Watches the bus for kProbeUs of the pump's clock; true when no port event counted as bus
// activity meanwhile.
bool CheckBusFree(RunState& run, Pump& pump);

// Waits for the bus as the contention mode requires and writes the bytes. In mode Soft the
// bytes are written after kReplyWaitUs in any case; in modes 1 to 5 a line that stays busy
// that long keeps them from being sent. False when they were not sent: the line stayed busy,
// the port is not open or the write failed.
bool SendIBusMsg(const Settings& settings, RunState& run, const Platform& platform,
                 const std::string& sMsg);

// Drives the configured line (none, RTS or DTR), remembers its state in the link and shows
// it in LblSwitchedLine.
void SetSwitchedLine(const Settings& settings, BusLink& link, const Platform& platform,
                     const bool& bHigh);

}  // namespace kelvane
