// The operating system's power manager, as the reboot module needs it.
#pragma once
#include <cstdint>
#include <string>

namespace kelvane {

constexpr uint32_t kEwxReboot = 2;
constexpr uint32_t kEwxForce = 4;
constexpr int32_t kVerPlatformWin32Nt = 2;

// The clean power requests a definition can make: switching the PC off, suspending it,
// restarting it.
enum class PowerAction { Off, Suspend, Reboot };
// Their names in the order of PowerAction, as the configuration writes them.
inline constexpr const char* kPowerActionNames[] = {"Off", "Suspend", "Reboot"};

class Power {
 public:
  virtual ~Power() = default;

  // The platform id of the version record: kVerPlatformWin32Nt on an NT-family system,
  // anything else (0 on Linux) otherwise.
  virtual int32_t VersionPlatformId() = 0;
  // Enables the right to shut the system down for this process, where the platform needs it.
  virtual void EnableShutdownPrivilege() = 0;
  // Asks the system to restart with kEwxReboot, optionally with kEwxForce. True when the
  // request was accepted; the system may still refuse to restart.
  virtual bool ExitWindows(uint32_t flags, uint32_t reserved) = 0;
  // Asks the system to carry out `action` the ordinary way, forcing nothing: programs may
  // still object, and nobody is asked for a password. Empty when the request was accepted,
  // else the reason it was not.
  virtual std::string RequestPowerAction(PowerAction action) = 0;
};

}  // namespace kelvane
