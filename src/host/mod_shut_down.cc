// The reboot module over the power seam.
#include "host/mod_shut_down.h"

#include "platform/power.h"

namespace kelvane::modShutDown {

void RebootSystem(Power& power, bool force) {
  const uint32_t flags = force ? (kEwxReboot | kEwxForce) : kEwxReboot;
  if (IsWinNT(power)) EnableShutdownPrivilege(power);
  power.ExitWindows(flags, 0);  // its result is not used: a refusal changes nothing here
}

bool IsWinNT(Power& power) { return power.VersionPlatformId() == kVerPlatformWin32Nt; }

void EnableShutdownPrivilege(Power& power) { power.EnableShutdownPrivilege(); }

}  // namespace kelvane::modShutDown
