// The operating system's power manager: the reboot of the urgent-reboot message and the clean
// power requests of the definitions.
#pragma once
#include <string>

namespace kelvane {

// The clean power requests a definition can make: switching the PC off, suspending it,
// restarting it.
enum class PowerAction { Off, Suspend, Reboot };
// Their names in the order of PowerAction, as the configuration writes them.
inline constexpr const char* kPowerActionNames[] = {"Off", "Suspend", "Reboot"};

class Power {
 public:
  virtual ~Power() = default;

  // Asks the system to restart; with `force`, programs that would object are not waited
  // for. Whatever the platform needs first (a privilege) is done here. True when the request
  // was accepted; the system may still refuse to restart. Nothing is printed or thrown.
  virtual bool Reboot(bool force) = 0;
  // Asks the system to carry out `action` the ordinary way, forcing nothing: programs may
  // still object, and nobody is asked for a password. Empty when the request was accepted,
  // else the reason it was not.
  virtual std::string RequestPowerAction(PowerAction action) = 0;
};

}  // namespace kelvane
