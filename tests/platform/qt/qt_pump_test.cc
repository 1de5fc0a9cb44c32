// The Qt event pump and its timers on a real event loop and a real clock: what one pass
// delivers, the waiting pass, posting from other threads, the main loop, and the desktop
// timer contract. Bounds on times are generous; they catch a timer that never fires, fires
// early, fires continuously or queues up ticks.
#include "platform/qt/qt_pump.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/contract/pipe_readable.h"
#include "platform/contract/pump_contract.h"
#include "platform/timer.h"

namespace kelvane {
namespace {

// Makes real time pass without processing events, so that timers fall due unseen.
void LetTimePass(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The Qt pump, watching pipes.
using QtPumpSubject = PumpOf<QtPump, PipeReadable>;
INSTANTIATE_TYPED_TEST_SUITE_P(Qt, PumpContract, QtPumpSubject);

class QtPumpTest : public testing::Test {
 protected:
  // Passes (waiting, so the test does not spin) until `done` holds or `limitMs` passed.
  template <typename Pred>
  bool PassUntil(Pred done, int limitMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
      if (clock.elapsed() > limitMs) return false;
      pump.PassWaiting(10);
    }
    return true;
  }

  // Makes a timer counting its ticks and the time of each since `clock` started.
  std::unique_ptr<Timer> CountingTimer(std::vector<qint64>* ticks) {
    auto timer = pump.CreateTimer("test");
    timer->SetOnTick([this, ticks] { ticks->push_back(clock.elapsed()); });
    return timer;
  }

  QtPump pump;
  QElapsedTimer clock;
};

TEST_F(QtPumpTest, OnePassRunsPostedCallableAndDueTimer) {
  std::vector<std::string> ran;
  auto timer = pump.CreateTimer("due");
  timer->SetOnTick([&] { ran.push_back("tick"); });
  timer->SetInterval(20);
  timer->SetEnabled(true);
  pump.Post([&] { ran.push_back("posted"); });
  LetTimePass(60);
  pump.Pass();
  EXPECT_EQ(ran, (std::vector<std::string>{"posted", "tick"}));
}

TEST_F(QtPumpTest, PassDoesNotBlockWhenNothingIsPending) {
  pump.Pass();  // drain whatever the start-up left
  QElapsedTimer elapsed;
  elapsed.start();
  for (int i = 0; i < 100; ++i) pump.Pass();
  EXPECT_LT(elapsed.elapsed(), 500);
}

TEST_F(QtPumpTest, PassWaitingWakesForAPostFromAnotherThread) {
  pump.Pass();
  bool ran = false;
  std::thread poster([&] {
    LetTimePass(50);
    pump.Post([&] { ran = true; });
  });
  QElapsedTimer elapsed;
  elapsed.start();
  while (!ran && elapsed.elapsed() < 5000) pump.PassWaiting(5000);
  poster.join();
  EXPECT_TRUE(ran);
  EXPECT_LT(elapsed.elapsed(), 2500);  // woken by the post, not by the 5 s bound
}

TEST_F(QtPumpTest, PassWaitingBlocksUpToItsBoundWhenIdle) {
  pump.Pass();
  QElapsedTimer elapsed;
  elapsed.start();
  pump.PassWaiting(100);
  qint64 took = elapsed.elapsed();
  EXPECT_GE(took, 90);
  EXPECT_LT(took, 2000);
}

TEST_F(QtPumpTest, LateTimerTicksOnceAndDoesNotQueueUpPeriods) {
  std::vector<qint64> ticks;
  auto timer = CountingTimer(&ticks);
  timer->SetInterval(20);
  clock.start();
  timer->SetEnabled(true);
  LetTimePass(300);  // fifteen periods pass without a pass of the pump
  qint64 resumedAt = clock.elapsed();
  PassUntil([] { return false; }, 30);
  ASSERT_FALSE(ticks.empty());
  // One late tick at once; the next keeps the period from there, no burst of missed ones.
  for (size_t i = 1; i < ticks.size(); ++i) EXPECT_GE(ticks[i] - ticks[i - 1], 10);
  EXPECT_LE(ticks.size(), 3u);
  EXPECT_LT(ticks[0] - resumedAt, 200);  // due long ago: it ticks in the first passes
}

TEST_F(QtPumpTest, TickDoesNotNestInsideItsOwnHandler) {
  int depth = 0, maxDepth = 0, ticks = 0;
  auto timer = pump.CreateTimer("nested");
  timer->SetInterval(5);
  timer->SetOnTick([&] {
    ++ticks;
    maxDepth = std::max(maxDepth, ++depth);
    // A handler that waits by passing the pump, as the program's busy waits do.
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 40) pump.PassWaiting(5);
    --depth;
  });
  timer->SetEnabled(true);
  ASSERT_TRUE(PassUntil([&] { return ticks >= 3; }));
  EXPECT_EQ(maxDepth, 1);
}

// A pipe whose read end the pump watches, as a serial port's descriptor is watched.
class QtPumpWatchTest : public QtPumpTest {
 protected:
  void SetUp() override { ASSERT_EQ(pipe(fds), 0); }
  void TearDown() override {
    close(fds[0]);
    close(fds[1]);
  }
  void Write(const char* text) { ASSERT_GT(write(fds[1], text, std::strlen(text)), 0); }
  std::string ReadAll() {
    char buffer[64];
    ssize_t count = read(fds[0], buffer, sizeof buffer);
    return count > 0 ? std::string(buffer, static_cast<size_t>(count)) : std::string();
  }
  int fds[2] = {-1, -1};
};

TEST_F(QtPumpWatchTest, AReadableDescriptorWakesAWaitAndIsReadInNestedPasses) {
  std::string got;
  int watch = pump.WatchReadable(fds[0], [&] {
    got += ReadAll();
    if (got == "a") {
      // The handler waits in passes of its own, as a reply waiting for the bus does: what
      // comes meanwhile is read inside them.
      std::thread later([this] {
        LetTimePass(50);
        Write("b");
      });
      QElapsedTimer wait;
      wait.start();
      while (got.size() < 2 && wait.elapsed() < 3000) pump.PassWaiting(2000);
      later.join();
      EXPECT_LT(wait.elapsed(), 1000) << "the nested wait did not wake for the descriptor";
    }
  });
  EXPECT_NE(watch, 0);
  Write("a");
  ASSERT_TRUE(PassUntil([&] { return got.size() >= 2; }));
  EXPECT_EQ(got, "ab");
  pump.UnwatchReadable(watch);
}

}  // namespace
}  // namespace kelvane
