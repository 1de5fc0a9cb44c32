// The values that a definition's actions on the PC accept, by name.
#pragma once
#include <optional>
#include <string>

#include "platform/media_player.h"
#include "platform/power.h"

namespace kelvane {

// The name of a "Power" value ("Off", "Suspend", "Reboot"), and the value a name stands for
// (in any letter case); none for another text.
const char* PowerActionName(PowerAction action);
std::optional<PowerAction> PowerActionNamed(const std::string& name);
// The accepted "Power" values, for messages: "Off, Suspend or Reboot".
extern const char* const kPowerValuesText;

// The same for "Media": "PlayPause" ... "VolumeDown".
const char* MediaCommandName(MediaCommand command);
std::optional<MediaCommand> MediaCommandNamed(const std::string& name);
// "PlayPause, Play, Pause, Stop, Next, Previous, VolumeUp or VolumeDown".
extern const char* const kMediaValuesText;

}  // namespace kelvane
