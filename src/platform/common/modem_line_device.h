// The modem-control lines of a serial device, as the watcher and the port drive them: waiting
// for a change of an input line, the driver's transition counters, and the two output lines.
// The real device is a thin layer over the terminal ioctls; tests put a fake in its place.
#pragma once
#include <cstdint>

namespace kelvane {

// How many transitions the driver has counted on each input line since the device opened.
// Counters only grow (and wrap); a difference between two readings is the number of
// transitions in between, however short the pulses were.
struct ModemCounters {
  uint32_t cts = 0;
  uint32_t dsr = 0;
  uint32_t cd = 0;
  uint32_t ring = 0;
};

enum class ModemWait {
  kChanged,      // an input line changed
  kInterrupted,  // Interrupt woke the wait, or a signal did
  kFailed,       // the device cannot wait for modem lines (none, or gone)
};

enum class ModemOutputLine { kRts, kDtr };

class ModemLineDevice {
 public:
  virtual ~ModemLineDevice() = default;

  // Blocks until CTS, DSR, CD or RI changes, or until Interrupt is called.
  virtual ModemWait WaitForChange() = 0;

  // Reads the transition counters. False when the device keeps none.
  virtual bool ReadCounters(ModemCounters* counters) = 0;

  // Called from another thread: wakes a WaitForChange in progress. A wake that comes before
  // the waiter has blocked can be missed, so a caller that needs the waiter gone repeats it.
  virtual void Interrupt() = 0;

  // Drives an output line high (true) or low (false). False when that failed.
  virtual bool SetLine(ModemOutputLine line, bool high) = 0;
};

}  // namespace kelvane
