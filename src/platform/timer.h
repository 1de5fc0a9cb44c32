// A desktop timer: an interval in milliseconds and an enabled flag. An interval of 0 never
// ticks. Enabling it (or setting the interval while enabled) starts a fresh full period.
// Ticks are delivered through the pump that made the timer; periods that pass while no pass
// runs are not queued up, so a late timer ticks once and then keeps its period from there.
#pragma once
#include <functional>

namespace kelvane {

class Timer {
 public:
  virtual ~Timer() = default;

  virtual void SetInterval(int ms) = 0;
  virtual int Interval() const = 0;

  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() const = 0;

  // The handler run at every tick, on the user-interface thread.
  virtual void SetOnTick(std::function<void()> onTick) = 0;
};

}  // namespace kelvane
