// The time on a steady clock, for the deadlines of bounded waits and for measurements that the
// platform tests print.
#pragma once
#include <chrono>

namespace kelvane::test {

// Milliseconds on a steady clock.
inline long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Microseconds on a steady clock.
inline long long NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace kelvane::test
