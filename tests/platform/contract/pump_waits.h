// Waits of the tests through any pump: passes that sleep in the pump's own wait between
// events, bounded by the real clock so that a pump that never delivers fails the test instead
// of hanging it.
#pragma once
#include <chrono>
#include <functional>

#include "platform/pump.h"

namespace kelvane {

// Makes passes until done() holds or the timeout passes; true when done() holds.
inline bool PassUntilDone(Pump& pump, const std::function<bool()>& done,
                          std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pump.PassUntil(pump.NowUs() + 10'000);
  }
  return true;
}

// Makes passes for the whole of `span`, running whatever comes meanwhile.
inline void PassFor(Pump& pump, std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  PassUntilDone(pump, [&] { return std::chrono::steady_clock::now() >= end; },
                span + std::chrono::milliseconds(500));
}

}  // namespace kelvane
