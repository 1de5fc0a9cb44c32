// The modem-line watcher against a scripted device: counted transitions become events, the
// watcher ends on a device without modem lines, and it stops on request even when the wake
// of a blocked wait is missed.
#include "platform/common/modem_line_watcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/serial_port.h"

namespace kelvane {
namespace {

using std::chrono::milliseconds;

// A modem-line device whose counters the test sets. WaitForChange blocks like the real one
// until the test changes the counters or an interrupt arrives; interrupts can be made to go
// missing, as one does that lands before the real wait has blocked.
class FakeModemLineDevice final : public ModemLineDevice {
 public:
  ModemWait WaitForChange() override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waits_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return changePending_ || interruptPending_ || failWaits_; });
    if (failWaits_) return ModemWait::kFailed;
    if (changePending_) {
      changePending_ = false;
      return ModemWait::kChanged;
    }
    interruptPending_ = false;
    return ModemWait::kInterrupted;
  }

  bool ReadCounters(ModemCounters* counters) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!hasCounters_) return false;
    *counters = counters_;
    return true;
  }

  void Interrupt() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++interrupts_;
    if (lostInterrupts_ > 0) {
      --lostInterrupts_;
      return;
    }
    interruptPending_ = true;
    changed_.notify_all();
  }

  bool SetLine(ModemOutputLine, bool) override { return true; }

  // Test side.
  void Change(const ModemCounters& counters) {
    std::lock_guard<std::mutex> lock(mutex_);
    counters_ = counters;
    changePending_ = true;
    changed_.notify_all();
  }
  void SetCounters(const ModemCounters& counters) {
    std::lock_guard<std::mutex> lock(mutex_);
    counters_ = counters;
  }
  void SetHasCounters(bool has) {
    std::lock_guard<std::mutex> lock(mutex_);
    hasCounters_ = has;
  }
  void FailWaits() {
    std::lock_guard<std::mutex> lock(mutex_);
    failWaits_ = true;
    changed_.notify_all();
  }
  void LoseInterrupts(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    lostInterrupts_ = count;
  }
  // Waits until the watcher has entered its n-th wait.
  bool AwaitWaits(int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, milliseconds(2000), [&] { return waits_ >= n; });
  }
  int Waits() {
    std::lock_guard<std::mutex> lock(mutex_);
    return waits_;
  }
  int Interrupts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return interrupts_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  ModemCounters counters_;
  bool hasCounters_ = true;
  bool changePending_ = false;
  bool interruptPending_ = false;
  bool failWaits_ = false;
  int lostInterrupts_ = 0;
  int waits_ = 0;
  int interrupts_ = 0;
};

// Collects the events the watcher reports from its thread.
class EventLog {
 public:
  ModemLineWatcher::OnLineEvent Sink() {
    return [this](int16_t code) {
      std::lock_guard<std::mutex> lock(mutex_);
      codes_.push_back(code);
      added_.notify_all();
    };
  }
  // Waits until count events have arrived and returns all of them.
  std::vector<int16_t> Await(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    added_.wait_for(lock, milliseconds(2000), [&] { return codes_.size() >= count; });
    return codes_;
  }
  std::vector<int16_t> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int16_t> codes;
    codes.swap(codes_);
    return codes;
  }

 private:
  std::mutex mutex_;
  std::condition_variable added_;
  std::vector<int16_t> codes_;
};

class ModemLineWatcherTest : public ::testing::Test {
 protected:
  void TearDown() override { watcher_.Stop(); }

  FakeModemLineDevice device_;
  EventLog log_;
  ModemLineWatcher watcher_;
};

struct Step {
  ModemCounters counters;  // cts, dsr, cd, ring after the change
  std::vector<int16_t> expected;
};

TEST_F(ModemLineWatcherTest, EveryCountedTransitionBecomesOneEvent) {
  const Step steps[] = {
      {{1, 0, 0, 0}, {kCommEvCts}},
      {{1, 1, 0, 0}, {kCommEvDsr}},
      {{1, 1, 1, 0}, {kCommEvCd}},
      {{1, 1, 1, 1}, {kCommEvRing}},
      // A burst of pulses seen in one wake: one event per counted transition.
      {{4, 1, 1, 1}, {kCommEvCts, kCommEvCts, kCommEvCts}},
      {{4, 1, 1, 3}, {kCommEvRing, kCommEvRing}},
      // Several lines at once, reported line by line.
      {{5, 3, 2, 4}, {kCommEvCts, kCommEvDsr, kCommEvDsr, kCommEvCd, kCommEvRing}},
      // A wake without a counted transition reports nothing.
      {{5, 3, 2, 4}, {}},
  };
  watcher_.Start(device_, log_.Sink());
  int wait = 1;
  for (const Step& step : steps) {
    ASSERT_TRUE(device_.AwaitWaits(wait)) << "step " << wait;
    device_.Change(step.counters);
    ++wait;
    // The next wait begins only after the previous wake's events were all reported.
    ASSERT_TRUE(device_.AwaitWaits(wait)) << "step " << wait - 1;
    EXPECT_EQ(log_.Take(), step.expected) << "step " << wait - 1;
  }
}

TEST_F(ModemLineWatcherTest, CountsFromTheFirstReadingAndAcrossTheWrap) {
  device_.SetCounters({0xfffffffeu, 7, 0, 0});
  watcher_.Start(device_, log_.Sink());
  ASSERT_TRUE(device_.AwaitWaits(1));
  device_.Change({1, 7, 0, 0});  // 0xfffffffe -> 0xffffffff -> 0 -> 1
  EXPECT_EQ(log_.Await(3), (std::vector<int16_t>{kCommEvCts, kCommEvCts, kCommEvCts}));
}

TEST_F(ModemLineWatcherTest, ACounterResetDoesNotFloodEvents) {
  device_.SetCounters({0, 9, 0, 0});
  watcher_.Start(device_, log_.Sink());
  ASSERT_TRUE(device_.AwaitWaits(1));
  device_.Change({0, 2, 0, 0});  // the driver started again from zero
  ASSERT_TRUE(device_.AwaitWaits(2));
  EXPECT_TRUE(log_.Take().empty());
  device_.Change({0, 3, 0, 0});
  EXPECT_EQ(log_.Await(1), (std::vector<int16_t>{kCommEvDsr}));
}

TEST_F(ModemLineWatcherTest, EndsQuietlyOnADeviceWithoutModemLines) {
  device_.SetHasCounters(false);
  watcher_.Start(device_, log_.Sink());
  EXPECT_TRUE(watcher_.WaitUntilEnded(milliseconds(2000)));
  EXPECT_FALSE(watcher_.Watching());
  EXPECT_EQ(device_.Waits(), 0);
  watcher_.Stop();
  EXPECT_EQ(device_.Interrupts(), 0);
  EXPECT_TRUE(log_.Take().empty());
}

TEST_F(ModemLineWatcherTest, EndsQuietlyWhenWaitingFails) {
  watcher_.Start(device_, log_.Sink());
  ASSERT_TRUE(device_.AwaitWaits(1));
  device_.FailWaits();
  EXPECT_TRUE(watcher_.WaitUntilEnded(milliseconds(2000)));
  EXPECT_EQ(device_.Waits(), 1);  // no retrying loop
  EXPECT_TRUE(log_.Take().empty());
}

TEST_F(ModemLineWatcherTest, StopsWhileBlockedEvenWhenWakesAreMissed) {
  for (int lost : {0, 3}) {
    ModemLineWatcher watcher;
    FakeModemLineDevice device;
    device.LoseInterrupts(lost);
    watcher.Start(device, log_.Sink());
    ASSERT_TRUE(device.AwaitWaits(1));
    EXPECT_TRUE(watcher.Watching());
    const auto start = std::chrono::steady_clock::now();
    watcher.Stop();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, milliseconds(500)) << lost << " lost wakes";
    EXPECT_FALSE(watcher.Watching());
    EXPECT_GE(device.Interrupts(), lost + 1);
    EXPECT_EQ(device.Waits(), 1);
  }
}

TEST_F(ModemLineWatcherTest, StartsAgainAfterStop) {
  watcher_.Start(device_, log_.Sink());
  ASSERT_TRUE(device_.AwaitWaits(1));
  watcher_.Stop();
  FakeModemLineDevice second;
  watcher_.Start(second, log_.Sink());
  ASSERT_TRUE(second.AwaitWaits(1));
  second.Change({0, 0, 1, 0});
  EXPECT_EQ(log_.Await(1), (std::vector<int16_t>{kCommEvCd}));
  watcher_.Stop();  // before the second device goes
}

}  // namespace
}  // namespace kelvane
