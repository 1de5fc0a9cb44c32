// The simulated event pump with a virtual clock. Each pass advances the clock by a fixed
// quantum, runs the callables posted or scheduled up to the new time, and ticks the timers
// that fall due. A test can therefore run half a second of calibration or an hour of idle
// countdown in microseconds, deterministically, and count passes exactly. Readable handles
// are modelled as flags a test raises and lowers: a pass runs the handler of every watched
// handle whose flag is up, as a descriptor that stays readable until it is read.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/pump.h"
#include "platform/timer.h"

namespace kelvane {

struct SimJournal;

class SimPump : public Pump {
 public:
  // quantumUs: virtual microseconds per pass. The default makes 100 passes a millisecond.
  explicit SimPump(int64_t quantumUs = 10, SimJournal* journal = nullptr);
  ~SimPump() override;

  void Pass() override;
  // PassUntil maxMs milliseconds of virtual time ahead.
  void PassWaiting(int maxMs);
  // Skips idle time up to the deadline, then passes: the clock lands on the deadline or on
  // the first event before it.
  void PassUntil(int64_t deadlineUs) override;
  void Post(std::function<void()> callable) override;
  int WatchReadable(ReadableHandle handle, std::function<void()> onReadable) override;
  void UnwatchReadable(int watch) override;
  std::unique_ptr<Timer> CreateTimer(const char* name) override;
  // Passes until Quit, or until nothing is posted, scheduled or ticking any more.
  void Run() override;
  void Quit() override;

  // Raises or lowers the readable flag of `handle` (watched or not); safe from any thread.
  // While it is up, every pass runs the handlers that watch the handle, after the posted
  // callables, and an idle stretch is not skipped.
  void SetReadable(ReadableHandle handle, bool readable);

  // Runs `callable` in the first pass whose time reaches atUs.
  void ScheduleAt(int64_t atUs, std::function<void()> callable);

  // Passes until the clock reaches atUs. Stretches in which nothing is posted, scheduled or
  // due are skipped in one step, as the real main loop sleeps through them.
  void RunUntil(int64_t atUs);
  void RunFor(int64_t durationUs) { RunUntil(nowUs_ + durationUs); }

  int64_t NowUs() const override { return nowUs_; }
  int64_t QuantumUs() const { return quantumUs_; }
  int64_t PassCount() const { return passCount_; }

  // Run at the start of every pass, before anything else; for tests that act per pass.
  void SetOnPass(std::function<void()> onPass) { onPass_ = std::move(onPass); }

 private:
  friend class SimTimer;
  struct TimerState {
    std::string name;
    int interval = 0;
    bool enabled = false;
    int64_t dueUs = 0;
    std::function<void()> onTick;
  };

  void RunDueTimers();
  void RunReadableWatches();
  // The time of the next scheduled callable or timer tick; the largest time when none.
  int64_t NextWakeUs() const;
  bool HasPosted();
  // Moves the clock to just before the next event (at most limitUs) when nothing is posted.
  void SkipIdleTime(int64_t limitUs);

  int64_t quantumUs_;
  SimJournal* journal_;
  int64_t nowUs_ = 0;
  int64_t passCount_ = 0;
  bool quit_ = false;
  std::function<void()> onPass_;

  std::mutex postedMutex_;  // Post may be called from other threads
  std::vector<std::function<void()>> posted_;

  struct Watch {
    ReadableHandle handle;
    std::shared_ptr<std::function<void()>> onReadable;  // shared: the handler may end its watch
  };
  std::map<int, Watch> watches_;
  int lastWatch_ = 0;
  std::vector<ReadableHandle> readable_;  // raised flags, under postedMutex_

  std::multimap<int64_t, std::function<void()>> scheduled_;
  std::vector<std::shared_ptr<TimerState>> timers_;
};

}  // namespace kelvane
