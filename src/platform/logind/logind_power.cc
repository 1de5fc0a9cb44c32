// The reboot through systemd-logind: one short-lived connection to the system bus per
// request, since a reboot is asked for rarely and a fresh connection always sees the bus
// as it is now.
#include "platform/logind/logind_power.h"

#include <systemd/sd-bus.h>

namespace kelvane {

int32_t LogindPower::VersionPlatformId() { return 0; }

void LogindPower::EnableShutdownPrivilege() {}

bool LogindPower::ExitWindows(uint32_t flags, uint32_t /*reserved*/) {
  if ((flags & kEwxReboot) == 0) return false;

  sd_bus* bus = nullptr;
  if (sd_bus_open_system(&bus) < 0) return false;

  sd_bus_message* request = nullptr;
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  bool accepted = false;
  int result = sd_bus_message_new_method_call(bus, &request, "org.freedesktop.login1",
                                              "/org/freedesktop/login1",
                                              "org.freedesktop.login1.Manager", "Reboot");
  // interactive = false: polkit must decide from its rules alone, because nobody sits at
  // the car PC to answer a password prompt.
  if (result >= 0) result = sd_bus_message_append(request, "b", 0);
  if (result >= 0) {
    result = sd_bus_call(bus, request, callTimeoutUsec_, &error, &reply);
    accepted = result >= 0;
  }

  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  sd_bus_message_unref(request);
  sd_bus_flush_close_unref(bus);
  return accepted;
}

}  // namespace kelvane
