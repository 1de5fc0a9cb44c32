// The simulated stop requests keep the rule of every platform's: a request posts the
// callable, which runs in a later pass of the pump.
#include "platform/sim/sim_stop_requests.h"

#include <gtest/gtest.h>

#include "platform/contract/stop_requests_contract.h"
#include "platform/sim/sim_pump.h"

namespace kelvane {
namespace {

// The request is the test's own, made on the pump's thread; it posts at once.
class SimStops : public StopRequestsSubject {
 public:
  Pump& pump() override { return pump_; }
  std::unique_ptr<StopRequests> Make() override { return std::make_unique<SimStopRequests>(); }
  std::vector<int> Kinds() const override { return {0, 0}; }
  void Request(StopRequests& requests, int) override {
    EXPECT_TRUE(static_cast<SimStopRequests&>(requests).Request());
  }
  // Request posts before it returns (it said so above): nothing to wait for.
  bool WaitUntilPosted() override { return true; }

 private:
  SimPump pump_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Sim, StopRequestsContract, SimStops);
// The simulated requests are no process-wide handler: any number can be started at once.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(OneStopWatcherContract);

}  // namespace
}  // namespace kelvane
