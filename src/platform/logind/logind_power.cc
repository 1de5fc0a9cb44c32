// The power requests through systemd-logind: one short-lived connection to the system bus
// per request, since they are rare and a fresh connection always sees the bus as it is now.
#include "platform/logind/logind_power.h"

#include <systemd/sd-bus.h>

#include <cstring>

namespace kelvane {
namespace {

// Calls org.freedesktop.login1.Manager.`method`(false); empty when logind accepted it, else
// the error's text.
std::string CallManager(const char* method, uint64_t timeoutUsec) {
  sd_bus* bus = nullptr;
  int result = sd_bus_open_system(&bus);
  if (result < 0) return std::string("no system bus: ") + std::strerror(-result);

  sd_bus_message* request = nullptr;
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  std::string failure;
  result = sd_bus_message_new_method_call(bus, &request, "org.freedesktop.login1",
                                          "/org/freedesktop/login1",
                                          "org.freedesktop.login1.Manager", method);
  // interactive = false: polkit must decide from its rules alone, because nobody sits at
  // the car PC to answer a password prompt.
  if (result >= 0) result = sd_bus_message_append(request, "b", 0);
  if (result >= 0) result = sd_bus_call(bus, request, timeoutUsec, &error, &reply);
  if (result < 0) {
    failure = sd_bus_error_is_set(&error) && error.message ? error.message
                                                           : std::strerror(-result);
  }

  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  sd_bus_message_unref(request);
  sd_bus_flush_close_unref(bus);
  return failure;
}

}  // namespace

bool LogindPower::Reboot(bool /*force*/) {
  return CallManager("Reboot", callTimeoutUsec_).empty();
}

std::string LogindPower::RequestPowerAction(PowerAction action) {
  static const char* const kMethods[] = {"PowerOff", "Suspend", "Reboot"};
  return CallManager(kMethods[static_cast<int>(action)], callTimeoutUsec_);
}

}  // namespace kelvane
