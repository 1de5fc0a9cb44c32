// A desktop timer over QTimer. A QTimer of interval 0 would fire at every pass of the event
// loop, so the QTimer runs only while the timer is enabled with an interval above 0.
// Enabling it, or changing the interval while enabled, starts a fresh full period; a tick
// that comes late is delivered once, never queued up.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/timer.h"

class QTimer;

namespace kelvane {

class QtTimerAdapter : public Timer {
 public:
  // Made on the user-interface thread; ticks through that thread's event loop.
  explicit QtTimerAdapter(const char* name);
  ~QtTimerAdapter() override;

  // A negative interval is kept as given and, like 0, never ticks.
  void SetInterval(int ms) override;
  int Interval() const override { return interval_; }

  // SetEnabled(true) restarts the period even when the timer was already enabled.
  void SetEnabled(bool enabled) override;
  bool Enabled() const override { return enabled_; }

  void SetOnTick(std::function<void()> onTick) override { onTick_ = std::move(onTick); }

  const std::string& Name() const { return name_; }

 private:
  // Starts a fresh period when the timer should tick, stops the QTimer otherwise.
  void Apply();

  std::string name_;
  int interval_ = 0;
  bool enabled_ = false;
  std::function<void()> onTick_;
  std::unique_ptr<QTimer> timer_;
};

}  // namespace kelvane
