// A thread-safe pump for tests of the real platform parts: callables posted from any thread
// are queued without a cap and run on the thread that makes the passes, in posting order,
// one at a time, also when a callable makes a nested pass. Timers run on the real clock.
// Watched descriptors are polled by a thread of the pump's, which posts one call of the
// handler when a descriptor is readable and polls it again once that call begins; so a test
// can wait, without passes, until what a device received is waiting for the pump. An unwatch
// returns once no poll holds the descriptor any more, so it can be closed at once.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/common/posted_queue.h"
#include "platform/common/steady_timers.h"
#include "platform/pump.h"

namespace kelvane {

class TestPump final : public Pump {
 public:
  TestPump();
  ~TestPump() override;

  void Pass() override;
  // Like Pass, but when nothing is pending blocks up to maxMs milliseconds for an event.
  void PassWaiting(int maxMs);
  void PassUntil(int64_t deadlineUs) override;
  int64_t NowUs() const override;
  void Post(std::function<void()> callable) override;
  int WatchReadable(ReadableHandle handle, std::function<void()> onReadable) override;
  void UnwatchReadable(int watch) override;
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
  struct Watch {
    int fd = -1;
    std::function<void()> onReadable;
    bool active = true;   // false once unwatched; a call still posted then does nothing
    bool posted = false;  // a call is queued; the descriptor waits till it runs
  };
  // The polling thread: posts a call for each readable descriptor that has none queued.
  void PollWatches();
  // Makes the polling thread look at the watches again.
  void Nudge();

  std::mutex watchMutex_;
  std::map<int, std::shared_ptr<Watch>> watches_;  // under watchMutex_
  uint64_t pollRound_ = 0;                          // under watchMutex_: snapshots taken
  std::condition_variable roundStarted_;            // a new snapshot was taken
  int lastWatch_ = 0;
  bool stopping_ = false;  // under watchMutex_
  int nudgeFd_ = -1;
  std::thread poller_;

  PostedQueue posted_;
  SteadyTimers timers_;
  bool quit_ = false;
};

}  // namespace kelvane
