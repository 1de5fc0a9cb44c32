// Waits of the tests through any pump: passes that sleep in the pump's own wait between
// events, bounded on the pump's clock (the real one, or the simulated pump's virtual time) so
// that a pump that never delivers fails the test instead of hanging it.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/pump.h"

namespace kelvane {

// Makes passes until done() holds or the timeout passes; true when done() holds.
inline bool PassUntilDone(Pump& pump, const std::function<bool()>& done,
                          std::chrono::milliseconds timeout) {
  const int64_t deadline = pump.NowUs() + timeout.count() * 1000;
  while (!done()) {
    if (pump.NowUs() >= deadline) return false;
    pump.PassUntil(std::min(deadline, pump.NowUs() + 10'000));
  }
  return true;
}

// Makes passes for the whole of `span` on the pump's clock, running whatever comes meanwhile.
inline void PassFor(Pump& pump, std::chrono::milliseconds span) {
  const int64_t end = pump.NowUs() + span.count() * 1000;
  while (pump.NowUs() < end) pump.PassUntil(end);
}

}  // namespace kelvane
