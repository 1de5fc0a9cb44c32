// The reboot module's flags and the privilege step.
#include "host/mod_shut_down.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_devices.h"

namespace kelvane {
namespace {

TEST(ModShutDownTest, FlagsAndPrivilegeByPlatform) {
  struct Case {
    int32_t platformId;
    bool force;
    std::vector<std::string> calls;
  } cases[] = {
      {2, true, {"VersionPlatformId", "EnableShutdownPrivilege", "ExitWindows 6 0"}},
      {2, false, {"VersionPlatformId", "EnableShutdownPrivilege", "ExitWindows 2 0"}},
      {0, true, {"VersionPlatformId", "ExitWindows 6 0"}},
      {1, false, {"VersionPlatformId", "ExitWindows 2 0"}},
  };
  for (const Case& c : cases) {
    SimPower power;
    power.platformId = c.platformId;
    power.accepts = false;  // a refusal is not reported
    modShutDown::RebootSystem(power, c.force);
    EXPECT_EQ(power.calls, c.calls) << c.platformId << " " << c.force;
  }
}

}  // namespace
}  // namespace kelvane
