// What every pump and its timers do for the core, whatever the platform: one suite run on
// each implementation (the simulated pump on virtual time, the others on the real clock).
// Times are read on the pump's own clock, so the same bounds hold on both. A platform
// supplies a subject: the pump, and a handle it can make readable and clear again. Each
// platform's test file instantiates the suite with its subject:
//   INSTANTIATE_TYPED_TEST_SUITE_P(Qt, PumpContract, QtPumpSubject);
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/contract/pump_waits.h"
#include "platform/pump.h"
#include "platform/timer.h"

namespace kelvane {

// Something a pump can watch: raised, it is readable until lowered.
class ReadableSource {
 public:
  virtual ~ReadableSource() = default;
  virtual ReadableHandle handle() const = 0;
  virtual void Raise() = 0;
  virtual void Lower() = 0;
};

// A pump under test. Made once a test.
class PumpSubject {
 public:
  virtual ~PumpSubject() = default;
  virtual Pump& pump() = 0;
  virtual std::unique_ptr<ReadableSource> MakeReadable() = 0;
};

// The usual subject: a pump made with no arguments, and handles of one kind.
template <typename PumpType, typename Readable>
class PumpOf : public PumpSubject {
 public:
  Pump& pump() override { return pump_; }
  std::unique_ptr<ReadableSource> MakeReadable() override {
    return std::make_unique<Readable>();
  }

 private:
  PumpType pump_;
};

template <typename Subject>
class PumpContract : public ::testing::Test {
 protected:
  Pump& pump() { return subject_.pump(); }
  int64_t NowMs() { return pump().NowUs() / 1000; }

  // A timer whose ticks are counted at their time on the pump's clock, in ms since `startMs_`.
  std::unique_ptr<Timer> CountingTimer(std::vector<int64_t>* ticks) {
    auto timer = pump().CreateTimer("test");
    timer->SetOnTick([this, ticks] { ticks->push_back(NowMs() - startMs_); });
    return timer;
  }
  void StartClock() { startMs_ = NowMs(); }
  void PassForMs(int ms) { PassFor(pump(), std::chrono::milliseconds(ms)); }
  bool PassUntil(const std::function<bool()>& done, int limitMs = 5000) {
    return PassUntilDone(pump(), done, std::chrono::milliseconds(limitMs));
  }

  Subject subject_;
  int64_t startMs_ = 0;
};

TYPED_TEST_SUITE_P(PumpContract);

TYPED_TEST_P(PumpContract, PostsFromManyThreadsRunOnThePassingThreadInEachThreadsOrder) {
  constexpr int kThreads = 4;
  constexpr int kEach = 2000;
  std::vector<std::vector<int>> seen(kThreads);
  bool wrongThread = false;
  const auto passing = std::this_thread::get_id();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        this->pump().Post([&, t, i] {
          if (std::this_thread::get_id() != passing) wrongThread = true;
          seen[static_cast<size_t>(t)].push_back(i);
        });
      }
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(this->PassUntil([&] {
    size_t total = 0;
    for (auto& s : seen) total += s.size();
    return total == kThreads * kEach;
  }, 10000));
  EXPECT_FALSE(wrongThread);
  for (auto& s : seen) {
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(s[static_cast<size_t>(i)], i);
  }
}

TYPED_TEST_P(PumpContract, ACallablePostedDuringAPassRunsInTheNextPass) {
  int runs = 0;
  this->pump().Post([&] {
    ++runs;
    this->pump().Post([&] { ++runs; });
  });
  this->pump().Pass();
  EXPECT_EQ(runs, 1);
  this->pump().Pass();
  EXPECT_EQ(runs, 2);
}

TYPED_TEST_P(PumpContract, AnIntervalOfZeroOrBelowNeverTicks) {
  std::vector<int64_t> ticks;
  auto zero = this->CountingTimer(&ticks);
  auto negative = this->CountingTimer(&ticks);
  zero->SetEnabled(true);  // interval still 0
  negative->SetInterval(-25);
  negative->SetEnabled(true);
  EXPECT_EQ(negative->Interval(), -25);
  this->PassForMs(200);
  EXPECT_TRUE(ticks.empty());
  EXPECT_TRUE(zero->Enabled());
  EXPECT_EQ(zero->Interval(), 0);

  zero->SetInterval(-5);  // not a period either
  this->PassForMs(100);
  EXPECT_TRUE(ticks.empty());
}

TYPED_TEST_P(PumpContract, ATimerTicksAtItsIntervalOnlyWhileEnabled) {
  std::vector<int64_t> ticks;
  auto timer = this->CountingTimer(&ticks);
  EXPECT_FALSE(timer->Enabled());
  EXPECT_EQ(timer->Interval(), 0);
  timer->SetInterval(30);
  this->PassForMs(150);
  EXPECT_TRUE(ticks.empty());  // not enabled

  this->StartClock();
  timer->SetEnabled(true);
  ASSERT_TRUE(this->PassUntil([&] { return ticks.size() >= 5; }));
  EXPECT_GE(ticks[0], 28);
  EXPECT_GE(ticks[4], 5 * 30 - 5);
  timer->SetEnabled(false);
  const size_t stopped = ticks.size();
  this->PassForMs(150);
  EXPECT_EQ(ticks.size(), stopped);
}

TYPED_TEST_P(PumpContract, ATimerTicksOncePerPeriod) {
  std::vector<int64_t> ticks;
  auto timer = this->CountingTimer(&ticks);
  timer->SetInterval(50);
  this->StartClock();
  timer->SetEnabled(true);
  this->PassForMs(520);
  // Ten periods: about ten ticks, none before the first period is over, no flood.
  ASSERT_GE(ticks.size(), 3u);
  EXPECT_LE(ticks.size(), 11u);
  EXPECT_GE(ticks[0], 45);
}

// Each way of restarting a running timer starts a fresh full period from that moment.
TYPED_TEST_P(PumpContract, EachWayOfRestartingStartsAFreshFullPeriod) {
  const struct {
    const char* name;
    void (*restart)(Timer&);
  } ways[] = {
      {"disable and enable", [](Timer& t) { t.SetEnabled(false); t.SetEnabled(true); }},
      {"enable again", [](Timer& t) { t.SetEnabled(true); }},
      {"the same interval", [](Timer& t) { t.SetInterval(300); }},
  };
  for (const auto& way : ways) {
    std::vector<int64_t> ticks;
    auto timer = this->CountingTimer(&ticks);
    timer->SetInterval(300);
    this->StartClock();
    timer->SetEnabled(true);
    this->PassForMs(150);
    ASSERT_TRUE(ticks.empty()) << way.name;
    const int64_t restartedAt = this->NowMs() - this->startMs_;
    way.restart(*timer);
    ASSERT_TRUE(this->PassUntil([&] { return !ticks.empty(); })) << way.name;
    // Without the restart the tick would come at 300 ms, about 150 ms after the restart.
    EXPECT_GE(ticks[0] - restartedAt, 270) << way.name;
  }
  // Enabled again every 50 ms for 400 ms: a period of 150 ms never completes.
  std::vector<int64_t> ticks;
  auto timer = this->CountingTimer(&ticks);
  timer->SetInterval(150);
  timer->SetEnabled(true);
  for (int i = 0; i < 8; ++i) {
    this->PassForMs(50);
    timer->SetEnabled(true);
  }
  EXPECT_TRUE(ticks.empty());
}

TYPED_TEST_P(PumpContract, RunReturnsAfterQuitAndDeliversTicksMeanwhile) {
  int ticks = 0;
  auto timer = this->pump().CreateTimer("run");
  timer->SetInterval(10);
  timer->SetOnTick([&] {
    if (++ticks == 3) this->pump().Quit();
  });
  timer->SetEnabled(true);
  // A stuck Run must not hang the test.
  auto guard = this->pump().CreateTimer("guard");
  guard->SetInterval(5000);
  guard->SetOnTick([&] { this->pump().Quit(); });
  guard->SetEnabled(true);
  this->pump().Run();
  EXPECT_EQ(ticks, 3);
}

TYPED_TEST_P(PumpContract, AWatchRunsWhileRaisedAndEndsInsideItsOwnHandler) {
  auto first = this->subject_.MakeReadable();
  auto second = this->subject_.MakeReadable();
  std::vector<std::string> ran;
  int firstWatch = 0;
  firstWatch = this->pump().WatchReadable(first->handle(), [&] {
    ran.push_back("first");
    first->Lower();  // the handler takes what made it readable
  });
  int secondWatch = 0;
  secondWatch = this->pump().WatchReadable(second->handle(), [&] {
    ran.push_back("second");
    this->pump().UnwatchReadable(secondWatch);  // leaves it raised, ends its own watch
  });
  EXPECT_NE(firstWatch, 0);
  EXPECT_NE(secondWatch, 0);
  first->Raise();
  ASSERT_TRUE(this->PassUntil([&] { return !ran.empty(); }));
  this->PassForMs(50);
  EXPECT_EQ(ran, std::vector<std::string>{"first"}) << "lowered: not run again";

  second->Raise();
  ASSERT_TRUE(this->PassUntil([&] { return ran.size() >= 2; }));
  this->PassForMs(50);
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"})) << "ended: not run again";
  this->pump().UnwatchReadable(secondWatch);  // ended already: ignored
  this->pump().UnwatchReadable(0);
  this->pump().UnwatchReadable(firstWatch);
}

REGISTER_TYPED_TEST_SUITE_P(PumpContract,
                            PostsFromManyThreadsRunOnThePassingThreadInEachThreadsOrder,
                            ACallablePostedDuringAPassRunsInTheNextPass,
                            AnIntervalOfZeroOrBelowNeverTicks,
                            ATimerTicksAtItsIntervalOnlyWhileEnabled, ATimerTicksOncePerPeriod,
                            EachWayOfRestartingStartsAFreshFullPeriod,
                            RunReturnsAfterQuitAndDeliversTicksMeanwhile,
                            AWatchRunsWhileRaisedAndEndsInsideItsOwnHandler);

}  // namespace kelvane
