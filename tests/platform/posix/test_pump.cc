// The test pump: a mutex-guarded queue with a condition variable, and steady-clock timers.
#include "test_pump.h"

#include <algorithm>

namespace kelvane {

using Clock = std::chrono::steady_clock;

struct TestPump::Shared {
  mutable std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::function<void()>> queue;
  std::vector<TestTimer*> timers;  // touched on the pumping thread only
};

class TestPump::TestTimer final : public Timer {
 public:
  explicit TestTimer(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {
    shared_->timers.push_back(this);
  }
  ~TestTimer() override {
    auto& timers = shared_->timers;
    timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
  }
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
  // Ticks once when due; a late timer does not catch up on missed periods.
  void TickIfDue(Clock::time_point now) {
    if (!Armed() || now < due_) return;
    due_ = now + std::chrono::milliseconds(interval_);
    if (onTick_) onTick_();
  }

 private:
  void Restart() { due_ = Clock::now() + std::chrono::milliseconds(interval_); }

  std::shared_ptr<Shared> shared_;
  int interval_ = 0;
  bool enabled_ = false;
  Clock::time_point due_{};
  std::function<void()> onTick_;
};

TestPump::TestPump() : shared_(std::make_shared<Shared>()) {}

TestPump::~TestPump() = default;

void TestPump::Pass() {
  size_t count;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    count = shared_->queue.size();
  }
  // One at a time from the shared queue, so that a nested pass continues in order.
  for (size_t i = 0; i < count; ++i) {
    std::function<void()> callable;
    {
      std::lock_guard<std::mutex> lock(shared_->mutex);
      if (shared_->queue.empty()) break;
      callable = std::move(shared_->queue.front());
      shared_->queue.pop_front();
    }
    callable();
  }
  RunDueTimers();
}

void TestPump::RunDueTimers() {
  const auto now = Clock::now();
  std::vector<TestTimer*> timers = shared_->timers;
  for (TestTimer* timer : timers) {
    // A tick handler may delete another timer: only tick those still registered.
    if (std::find(shared_->timers.begin(), shared_->timers.end(), timer) != shared_->timers.end()) {
      timer->TickIfDue(now);
    }
  }
}

int64_t TestPump::NowUs() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
      .count();
}

void TestPump::PassUntil(int64_t deadlineUs) {
  const int64_t left = deadlineUs - NowUs();
  PassWaiting(left <= 0 ? 0 : static_cast<int>((left + 999) / 1000));
}

void TestPump::PassWaiting(int maxMs) {
  auto until = Clock::now() + std::chrono::milliseconds(std::max(maxMs, 0));
  for (TestTimer* timer : shared_->timers) {
    if (timer->Armed()) until = std::min(until, timer->Due());
  }
  {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->changed.wait_until(lock, until, [&] { return !shared_->queue.empty(); });
  }
  Pass();
}

void TestPump::Post(std::function<void()> callable) {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->queue.push_back(std::move(callable));
  }
  shared_->changed.notify_all();
}

std::unique_ptr<Timer> TestPump::CreateTimer(const char*) {
  return std::make_unique<TestTimer>(shared_);
}

void TestPump::Run() {
  quit_ = false;
  while (!quit_) PassWaiting(100);
}

void TestPump::Quit() { quit_ = true; }

size_t TestPump::Pending() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->queue.size();
}

bool TestPump::WaitForPending(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(shared_->mutex);
  return shared_->changed.wait_for(lock, timeout, [&] { return shared_->queue.size() >= count; });
}

bool TestPump::PassUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return done();
    PassWaiting(static_cast<int>(std::min<long long>(left.count(), 50)));
  }
  return true;
}

}  // namespace kelvane
