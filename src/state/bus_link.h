// The serial link's own state, kept by the bus link alone: the state the switched line was
// last driven to (so that a port opened again drives it the same), whether the port's device
// is lost, and the wait before the next attempt to open it again, with its timer.
#pragma once
#include <memory>

#include "platform/timer.h"

namespace kelvane {

struct BusLink {
  bool bSwitchedLineHigh = false;
  bool bPortLost = false;
  int iReconnectMs = 0;
  // Opening a lost or missing serial device again; disabled until one is lost.
  std::unique_ptr<Timer> TmrReconnect;
};

}  // namespace kelvane
