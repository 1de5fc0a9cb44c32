// Waiting for a free bus and writing onto it, the calibration of pump passes per
// millisecond on which every wait rests, and the switched modem-control line. Every wait is a
// loop of pump passes, so handlers (received bytes, timer ticks, clicks) run inside it.
#pragma once
#include <cstdint>
#include <string>

namespace kelvane {

struct Kelvane;

// Counts pump passes for 500 ms of Timer_EvalMsec and returns the passes per millisecond,
// rounded half to even and limited to 32767.
int16_t EvalMsec(Kelvane& form);

// Passes per millisecond from a count of passes over intervalMs: rounded half to even,
// limited to 32767 for a machine too fast for the 16-bit result.
int16_t PassesPerMs(double passes, int intervalMs);

// The tick of Timer_EvalMsec: ends the calibration.
void OnTimerEvalMsec(Kelvane& form);

// The tick of MsgDetectTimer: the inter-message gap passed in silence, so the bus is idle
// and the idle countdown runs.
void OnMsgDetectTimer(Kelvane& form);

// Watches the bus for about 0.11 ms (the ceiling of iLoopsPerMs x 0.11 passes); true when no
// port event counted as bus activity meanwhile.
bool CheckBusFree(Kelvane& form);

// Waits for the bus as the contention mode requires and writes the bytes. In mode Soft the
// wait ends after iLoopsPerMs x 5000 passes in any case. False when the port is not open or
// the write failed.
bool SendIBusMsg(Kelvane& form, const std::string& sMsg);

// Drives the configured line (none, RTS or DTR) and shows its state in LblSwitchedLine.
void SetSwitchedLine(Kelvane& form, const bool& bHigh);

}  // namespace kelvane
