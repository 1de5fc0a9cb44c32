// What changes while the program runs, outside the groups that own their state: the
// run-time flags, the target window found, the calibration's result, and how the program
// ends. Written by the dispatcher, the receive path, the bus link and start-up.
#pragma once
#include <cstdint>

namespace kelvane {

struct RunState {
  bool bLogMode = false;
  bool bProcessEvents = false;
  // Whether the bus counts as idle for a send. Until start-up sets it, the calibration uses
  // it as its running flag: see CalibrationRunning.
  bool bBusIdle = false;
  int32_t hAppWnd = 0;
  int32_t iLoopsPerMs = 0;
  // The status the program ends with when a signal ends it: that of a configuration error
  // once one is being reported, so that a service manager sees the failure.
  int iExitStatus = 0;
  // Whether the service manager that started the program has heard READY=1: while start-up
  // waits for the target window, or once start-up has finished.
  bool bReadyReported = false;

  // The calibration at the start of start-up runs while this is true: it is bBusIdle, which
  // no one else reads before start-up sets it after the calibration.
  bool& CalibrationRunning() { return bBusIdle; }
};

}  // namespace kelvane
