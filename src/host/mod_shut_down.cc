// The reboot module over the power seam.
#include "host/mod_shut_down.h"

#include "platform/power.h"

namespace kelvane::modShutDown {

void RebootSystem(Power& power, bool force) {
  power.Reboot(force);  // its result is not used: a refusal changes nothing here
}

}  // namespace kelvane::modShutDown
