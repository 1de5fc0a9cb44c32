#include "messages/action_values.h"

namespace kelvane {
namespace {

const char* const kPowerNames[] = {"Off", "Suspend", "Reboot"};

}  // namespace

const char* const kPowerValuesText = "Off, Suspend or Reboot";

const char* PowerActionName(PowerAction action) { return kPowerNames[static_cast<int>(action)]; }

std::optional<PowerAction> PowerActionNamed(const std::string& name) {
  for (int i = 0; i < 3; ++i) {
    if (name == kPowerNames[i]) return static_cast<PowerAction>(i);
  }
  return std::nullopt;
}

}  // namespace kelvane
