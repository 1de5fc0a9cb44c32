// The reboot module asks the power manager for the reboot, forced or not, and nothing else.
#include "host/mod_shut_down.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_devices.h"

namespace kelvane {
namespace {

TEST(ModShutDownTest, TheRebootIsForcedOnlyWhenAsked) {
  struct Case {
    bool force;
    std::vector<std::string> calls;
  } cases[] = {
      {true, {"Reboot forced"}},
      {false, {"Reboot"}},
  };
  for (const Case& c : cases) {
    SimPower power;
    power.accepts = false;  // a refusal is not reported
    modShutDown::RebootSystem(power, c.force);
    EXPECT_EQ(power.calls, c.calls) << c.force;
  }
}

}  // namespace
}  // namespace kelvane
