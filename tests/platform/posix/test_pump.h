// A thread-safe pump for tests of the real platform parts: callables posted from any thread
// are queued without a cap and run on the thread that makes the passes, in posting order,
// one at a time, also when a callable makes a nested pass. Timers run on the real clock.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/pump.h"
#include "platform/timer.h"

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
  class TestTimer;
  struct Shared;

  void RunDueTimers();

  std::shared_ptr<Shared> shared_;
  bool quit_ = false;
};

}  // namespace kelvane
