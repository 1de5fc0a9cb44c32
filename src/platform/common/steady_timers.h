// Timers on the steady clock, for pumps that tick them in their own passes (the Windows pump,
// the test pump of the platform tests). Each timer keeps its due time; the pump asks for the
// earliest one to bound its waits, and ticks the due ones once a pass.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "platform/timer.h"

namespace kelvane {

class SteadyTimers {
 public:
  using Clock = std::chrono::steady_clock;

  SteadyTimers();
  // Timers that outlive the set stay usable and never tick.
  ~SteadyTimers();
  SteadyTimers(const SteadyTimers&) = delete;
  SteadyTimers& operator=(const SteadyTimers&) = delete;

  // Run whenever a timer's due time is set again or a timer goes away (to keep a system
  // timer at the earliest due time); empty for none.
  void SetOnChanged(std::function<void()> onChanged);

  std::unique_ptr<Timer> Create();

  // Ticks, once, every armed timer due at `now` (periods missed while no pass ran are not
  // made up); a handler may make or destroy timers. True when one ticked.
  bool RunDue(Clock::time_point now);

  // The earliest due time of the armed timers (enabled, with an interval above 0).
  std::optional<Clock::time_point> EarliestDue() const;

 private:
  struct State;
  class SteadyTimer;
  std::shared_ptr<State> state_;
};

}  // namespace kelvane
