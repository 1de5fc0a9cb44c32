// The actions of a definition on the PC itself, after its keystrokes: a media player command,
// running a command and a clean power request. Each logs one line.
#pragma once
namespace kelvane {

struct Kelvane;
struct IBusMsgDef;

// Sends def's media command to the player (form.sMediaPlayer preferred): logs "Media was
// Next (vlc)" or "Media failed Next (reason)". Nothing without one.
void SendDefinitionMedia(Kelvane& form, const IBusMsgDef& def);

// Starts def's command without waiting: logs "Command was TEXT", or "Command failed NAME
// (reason)" when it did not start; when it later ends with a failure, "Command failed NAME
// (exit 3)". Nothing without a command.
void RunDefinitionCommand(Kelvane& form, const IBusMsgDef& def);

// Makes def's power request: logs "Power was Off" or "Power failed Off (reason)". Nothing
// without one.
void RequestDefinitionPower(Kelvane& form, const IBusMsgDef& def);

}  // namespace kelvane
