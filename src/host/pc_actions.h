// The actions of a definition on the PC itself, after its keystrokes: a media player command,
// running a command and a clean power request. Each logs one line.
// The lines go to the log while run.bLogMode is set.
#pragma once
#include "platform/platform.h"
#include "state/ibus_msg_def.h"
#include "state/run_state.h"
#include "state/settings.h"

namespace kelvane {

// Sends def's media command to the player (settings.sMediaPlayer preferred): logs "Media was
// Next (vlc)" or "Media failed Next (reason)". Nothing without one.
void SendDefinitionMedia(const Settings& settings, const RunState& run, const Platform& platform,
                         const IBusMsgDef& def);

// Starts def's command without waiting: logs "Command was TEXT", or "Command failed NAME
// (reason)" when it did not start; when it later ends with a failure, "Command failed NAME
// (exit 3)". Nothing without a command. `run` must outlive the programs it starts.
void RunDefinitionCommand(const RunState& run, const Platform& platform, const IBusMsgDef& def);

// Makes def's power request: logs "Power was Off" or "Power failed Off (reason)". Nothing
// without one.
void RequestDefinitionPower(const RunState& run, const Platform& platform, const IBusMsgDef& def);

}  // namespace kelvane
