// A thread-safe pump for tests of the real platform parts: callables posted from any thread
// are queued without a cap and run on the thread that makes the passes, in posting order,
// one at a time, also when a callable makes a nested pass. Timers run on the real clock.
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "platform/common/posted_queue.h"
#include "platform/common/steady_timers.h"
#include "platform/pump.h"

namespace kelvane {

class TestPump final : public Pump {
 public:
  TestPump();
  ~TestPump() override;

  void Pass() override;
  void PassWaiting(int maxMs) override;
  void PassUntil(int64_t deadlineUs) override;
  int64_t NowUs() const override;
  void Post(std::function<void()> callable) override;
  std::unique_ptr<Timer> CreateTimer(const char* name) override;
  void Run() override;
  void Quit() override;

  // How many posted callables wait to run.
  size_t Pending() const;

  // Blocks, without making passes, until at least count callables wait or the timeout
  // passes. True when they do.
  bool WaitForPending(size_t count, std::chrono::milliseconds timeout);

  // Makes passes until done() holds or the timeout passes; true when done() holds.
  bool PassUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

 private:
  PostedQueue posted_;
  SteadyTimers timers_;
  bool quit_ = false;
};

}  // namespace kelvane
