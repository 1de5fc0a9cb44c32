// The reboot module: restarts the operating system, forcibly when asked. Nothing is
// reported: a refused reboot leaves the program running as before.
#pragma once

namespace kelvane {

class Power;

namespace modShutDown {

// Asks for a reboot: flags EWX_REBOOT (2), with EWX_FORCE (6 in all) when `force`. On an
// NT-family system the shutdown privilege is enabled first.
void RebootSystem(Power& power, bool force);

// True on an NT-family system.
bool IsWinNT(Power& power);

// Enables the right to shut the system down for this process.
void EnableShutdownPrivilege(Power& power);

}  // namespace modShutDown
}  // namespace kelvane
