// The reboot module: restarts the operating system, forcibly when asked. Nothing is
// reported: a refused reboot leaves the program running as before.
#pragma once

namespace kelvane {

class Power;

namespace modShutDown {

// Asks the power manager for a reboot, forced when `force`. What the platform must do first
// (on Windows NT the shutdown privilege) is the power manager's part.
void RebootSystem(Power& power, bool force);

}  // namespace modShutDown
}  // namespace kelvane
