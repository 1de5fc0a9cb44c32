// The power manager on Linux: the reboot and the other power requests are asked of
// systemd-logind over the system D-Bus.
#pragma once
#include <cstdint>
#include <string>

#include "platform/power.h"

namespace kelvane {

class LogindPower final : public Power {
 public:
  // How long a reboot request may wait for logind's answer, in microseconds. The request is
  // made on the user-interface thread, so it must not hang there on a stalled bus.
  static constexpr uint64_t kCallTimeoutUsec = 5'000'000;

  // `callTimeoutUsec` bounds the wait for logind's answer (must be above 0).
  explicit LogindPower(uint64_t callTimeoutUsec = kCallTimeoutUsec)
      : callTimeoutUsec_(callTimeoutUsec) {}

  // Calls org.freedesktop.login1.Manager.Reboot(false) on the system bus
  // (DBUS_SYSTEM_BUS_ADDRESS when set) and returns true when logind accepted it. No privilege
  // is switched on first: polkit grants the right to reboot to the caller. `force` makes the
  // same call: a non-interactive logind reboot never waits for applications to agree, so
  // every reboot it starts is already a forced one. False on every error (no bus, no logind,
  // refused, no answer in time); nothing is printed or thrown.
  bool Reboot(bool force) override;
  // Calls PowerOff, Suspend or Reboot with interactive = false, bounded like the reboot.
  // Logind applies its inhibitor locks as for any ordinary request. The reason of a refusal
  // is the D-Bus error's message (polkit's "Interactive authentication required.", or "no
  // system bus: ..." without a bus).
  std::string RequestPowerAction(PowerAction action) override;

 private:
  uint64_t callTimeoutUsec_;
};

}  // namespace kelvane
