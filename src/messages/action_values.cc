/*
 * Translates action values to their names and back. Both directions use the enum's number as the
 * index into a name array, so each array must list its names in enum order, starting at 0 without
 * gaps.
 */
#include "messages/action_values.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace kelvane {
namespace {

// The value of `Enum` whose name in `names` is `name`, in any letter case (as ENABLE and
// DISABLE are read).
template <typename Enum, size_t N>
std::optional<Enum> Named(const char* const (&names)[N], const std::string& name) {
  auto sameLetter = [](char a, char b) {
    // std::tolower is undefined for negative values, which a plain char above 0x7F can have.
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  };
  for (size_t i = 0; i < N; ++i) {
    const std::string known = names[i];
    // Giving both ends makes the lengths count too: "play" matches "Play" but not "PlayPause".
    if (std::equal(name.begin(), name.end(), known.begin(), known.end(), sameLetter)) {
      return static_cast<Enum>(i);
    }
  }
  return std::nullopt;
}

}  // namespace

// Written out by hand, apart from the name arrays, so a new value must be added here as well.
const char* const kPowerValuesText = "Off, Suspend or Reboot";
const char* const kMediaValuesText =
    "PlayPause, Play, Pause, Stop, Next, Previous, VolumeUp or VolumeDown";

const char* PowerActionName(PowerAction action) {
  return kPowerActionNames[static_cast<int>(action)];
}

std::optional<PowerAction> PowerActionNamed(const std::string& name) {
  return Named<PowerAction>(kPowerActionNames, name);
}

const char* MediaCommandName(MediaCommand command) {
  return kMediaCommandNames[static_cast<int>(command)];
}

std::optional<MediaCommand> MediaCommandNamed(const std::string& name) {
  return Named<MediaCommand>(kMediaCommandNames, name);
}

}  // namespace kelvane
