// The console stop requests, delivered as Windows delivers them to the handler: the suite
// every platform's stop requests pass, and a request after the end left to the system.
#include <gtest/gtest.h>

#include "platform/contract/stop_requests_contract.h"
#include "platform/win32/win32_stop_requests.h"
#include "platform/win32/win32_pump.h"
#include "platform/win32/windows_api.h"

namespace kelvane {
namespace {

// The requests are console control events, handed to the handler as Windows hands them; the
// handler posts at once.
class Win32Stops : public StopRequestsSubject {
 public:
  Pump& pump() override { return pump_; }
  std::unique_ptr<StopRequests> Make() override { return std::make_unique<Win32StopRequests>(); }
  std::vector<int> Kinds() const override { return {CTRL_C_EVENT, CTRL_BREAK_EVENT}; }
  void Request(StopRequests&, int type) override {
    EXPECT_TRUE(Win32StopRequests::Deliver(static_cast<unsigned long>(type)));
  }
  bool WaitUntilPosted() override { return pump_.Pending() > 0; }
  std::string AlreadyStartedError() const { return "the console stop watcher is already started"; }
  std::string AnotherStartedError() const { return "another console stop watcher is started"; }

 private:
  Win32Pump pump_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, StopRequestsContract, Win32Stops);
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, OneStopWatcherContract, Win32Stops);

TEST(Win32StopRequestsTest, AfterStopTheHandlerLeavesTheEventToTheSystem) {
  Win32Pump pump;
  Win32StopRequests watcher;
  int stops = 0;
  std::string error;
  ASSERT_TRUE(watcher.Start(pump, [&] { ++stops; }, &error)) << error;
  watcher.Stop();
  EXPECT_FALSE(Win32StopRequests::Deliver(CTRL_C_EVENT));
  pump.Pass();
  EXPECT_EQ(stops, 0);
}

}  // namespace
}  // namespace kelvane
