// Termination signals reach the user-interface thread as posted calls.
#include "platform/posix/posix_stop_requests.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "test_pump.h"

namespace kelvane {
namespace {

using std::chrono::milliseconds;

TEST(PosixStopRequestsTest, EachTerminationSignalPostsTheCallableOnce) {
  TestPump pump;
  PosixStopRequests watcher;
  int calls = 0;
  std::string error;
  ASSERT_TRUE(watcher.Start(pump, [&] { ++calls; }, &error)) << error;
  int expected = 0;
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGTERM}) {
    ASSERT_EQ(raise(signal), 0);
    ASSERT_TRUE(pump.WaitForPending(1, milliseconds(2000))) << "signal " << signal;
    EXPECT_EQ(calls, expected) << "the callable runs in a pass, not in the handler";
    pump.Pass();
    ++expected;
    EXPECT_EQ(calls, expected) << "signal " << signal;
  }
  watcher.Stop();  // joins the thread: every post it would make is made
  pump.Pass();
  EXPECT_EQ(calls, 4);
}

int gPreviousHandlerRuns = 0;
void PreviousHandler(int) { ++gPreviousHandlerRuns; }

TEST(PosixStopRequestsTest, StopPutsThePreviousHandlersBack) {
  struct sigaction mine {};
  mine.sa_handler = PreviousHandler;
  sigemptyset(&mine.sa_mask);
  struct sigaction saved[3];
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  for (int i = 0; i < 3; ++i) sigaction(signals[i], &mine, &saved[i]);

  TestPump pump;
  int calls = 0;
  {
    PosixStopRequests watcher;
    ASSERT_TRUE(watcher.Start(pump, [&] { ++calls; }, nullptr));
    ASSERT_EQ(raise(SIGHUP), 0);
    EXPECT_EQ(gPreviousHandlerRuns, 0);
    ASSERT_TRUE(pump.WaitForPending(1, milliseconds(2000)));
  }  // the destructor stops the watcher
  for (int signal : signals) ASSERT_EQ(raise(signal), 0);
  EXPECT_EQ(gPreviousHandlerRuns, 3);
  pump.Pass();
  EXPECT_EQ(calls, 1);
  for (int i = 0; i < 3; ++i) sigaction(signals[i], &saved[i], nullptr);
}

TEST(PosixStopRequestsTest, OnlyOneWatcherRunsAtATime) {
  TestPump pump;
  PosixStopRequests first;
  PosixStopRequests second;
  ASSERT_TRUE(first.Start(pump, [] {}, nullptr));
  std::string error;
  EXPECT_FALSE(first.Start(pump, [] {}, &error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(second.Start(pump, [] {}, &error));
  EXPECT_FALSE(error.empty());
  first.Stop();
  int calls = 0;
  ASSERT_TRUE(second.Start(pump, [&] { ++calls; }, nullptr));
  ASSERT_EQ(raise(SIGTERM), 0);
  ASSERT_TRUE(pump.WaitForPending(1, milliseconds(2000)));
  pump.Pass();
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace kelvane
