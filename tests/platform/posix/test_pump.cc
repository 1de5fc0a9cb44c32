// The test pump: the shared posted queue and steady-clock timers of platform/common.
#include "test_pump.h"

#include <algorithm>

namespace kelvane {

using Clock = std::chrono::steady_clock;

TestPump::TestPump() = default;

TestPump::~TestPump() = default;

void TestPump::Pass() {
  posted_.RunQueued();
  timers_.RunDue(Clock::now());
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
  if (auto due = timers_.EarliestDue()) until = std::min(until, *due);
  posted_.WaitFor(1, until);
  Pass();
}

void TestPump::Post(std::function<void()> callable) { posted_.Push(std::move(callable)); }

std::unique_ptr<Timer> TestPump::CreateTimer(const char*) { return timers_.Create(); }

void TestPump::Run() {
  quit_ = false;
  while (!quit_) PassWaiting(100);
}

void TestPump::Quit() { quit_ = true; }

size_t TestPump::Pending() const { return posted_.Size(); }

bool TestPump::WaitForPending(size_t count, std::chrono::milliseconds timeout) {
  return posted_.WaitFor(count, Clock::now() + timeout);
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
