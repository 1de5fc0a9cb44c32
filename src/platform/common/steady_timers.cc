// Timers on the steady clock.
#include "platform/common/steady_timers.h"

#include <algorithm>
#include <vector>

namespace kelvane {

// The set and each timer share this state, so a timer destroyed after the set still finds the list
// it must leave.
struct SteadyTimers::State {
  std::vector<SteadyTimer*> timers;  // touched on the pump's thread only
  std::function<void()> onChanged;
};

class SteadyTimers::SteadyTimer final : public Timer {
 public:
  explicit SteadyTimer(std::shared_ptr<State> state) : state_(std::move(state)) {
    state_->timers.push_back(this);
  }
  ~SteadyTimer() override {
    auto& timers = state_->timers;
    timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
    Changed();
  }
  // Like SetEnabled, starts a full new period even when the value is unchanged, so repeated calls
  // keep putting the tick off.
  void SetInterval(int ms) override {
    interval_ = ms;
    Restart();
  }
  int Interval() const override { return interval_; }
  void SetEnabled(bool enabled) override {
    enabled_ = enabled;
    Restart();
  }
  bool Enabled() const override { return enabled_; }
  void SetOnTick(std::function<void()> onTick) override { onTick_ = std::move(onTick); }

  bool Armed() const { return enabled_ && interval_ > 0; }
  Clock::time_point Due() const { return due_; }
  bool TickIfDue(Clock::time_point now) {
    if (!Armed() || now < due_) return false;
    // Counted from this pass, not from the missed due time: at an interval of 100 ms, a timer due
    // at 1000 and reached at 1350 ticks once and is next due at 1450. Set before the handler runs,
    // so that an interval set there is not overwritten.
    due_ = now + std::chrono::milliseconds(interval_);
    // A copy, so that a handler replacing the handler does not destroy the running one.
    auto onTick = onTick_;
    if (onTick) onTick();
    // The handler may have destroyed this timer, so no member may be touched from here on.
    return true;
  }

 private:
  void Restart() {
    due_ = Clock::now() + std::chrono::milliseconds(std::max(interval_, 0));
    Changed();
  }
  void Changed() {
    if (state_->onChanged) state_->onChanged();
  }

  std::shared_ptr<State> state_;
  int interval_ = 0;
  bool enabled_ = false;
  Clock::time_point due_{};
  std::function<void()> onTick_;
};

SteadyTimers::SteadyTimers() : state_(std::make_shared<State>()) {}

// Surviving timers still call Changed(), which must no longer reach the callback.
SteadyTimers::~SteadyTimers() { state_->onChanged = nullptr; }

void SteadyTimers::SetOnChanged(std::function<void()> onChanged) {
  state_->onChanged = std::move(onChanged);
}

std::unique_ptr<Timer> SteadyTimers::Create() { return std::make_unique<SteadyTimer>(state_); }

bool SteadyTimers::RunDue(Clock::time_point now) {
  bool ticked = false;
  // A copy, because handlers may change the list during the loop; a timer they make waits for a
  // later call.
  const std::vector<SteadyTimer*> timers = state_->timers;
  for (SteadyTimer* timer : timers) {
    // A tick handler may destroy another timer: only tick those still registered.
    const auto& live = state_->timers;
    if (std::find(live.begin(), live.end(), timer) != live.end()) {
      // TickIfDue stands first, since behind `ticked ||` it would be skipped once one timer had
      // ticked.
      ticked = timer->TickIfDue(now) || ticked;
    }
  }
  return ticked;
}

std::optional<SteadyTimers::Clock::time_point> SteadyTimers::EarliestDue() const {
  std::optional<Clock::time_point> earliest;
  for (const SteadyTimer* timer : state_->timers) {
    if (timer->Armed() && (!earliest || timer->Due() < *earliest)) earliest = timer->Due();
  }
  return earliest;
}

}  // namespace kelvane
