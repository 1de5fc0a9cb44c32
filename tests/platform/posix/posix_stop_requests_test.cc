// Termination signals reach the user-interface thread as posted calls: the suite every
// platform's stop requests pass, and the handlers that were there before coming back.
#include "platform/posix/posix_stop_requests.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "platform/contract/stop_requests_contract.h"
#include "test_pump.h"

namespace kelvane {
namespace {

using std::chrono::milliseconds;

// The requests are the termination signals, raised in this process; they are handled on a
// thread of the watcher's, so a request is posted a little later.
class PosixStops : public StopRequestsSubject {
 public:
  Pump& pump() override { return pump_; }
  std::unique_ptr<StopRequests> Make() override { return std::make_unique<PosixStopRequests>(); }
  std::vector<int> Kinds() const override { return {SIGTERM, SIGINT, SIGHUP, SIGTERM}; }
  void Request(StopRequests&, int signal) override { ASSERT_EQ(raise(signal), 0); }
  bool WaitUntilPosted() override { return pump_.WaitForPending(1, milliseconds(2000)); }
  std::string AlreadyStartedError() const { return "the signal watcher is already started"; }
  std::string AnotherStartedError() const { return "another signal watcher is started"; }

 private:
  TestPump pump_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Posix, StopRequestsContract, PosixStops);
INSTANTIATE_TYPED_TEST_SUITE_P(Posix, OneStopWatcherContract, PosixStops);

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

}  // namespace
}  // namespace kelvane
