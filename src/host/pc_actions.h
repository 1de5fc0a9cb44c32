// The actions of a definition on the PC itself, after its keystrokes: running a command and
// a clean power request. Each logs one line.
#pragma once
namespace kelvane {

struct Kelvane;
struct IBusMsgDef;

// Starts def's command without waiting: logs "Command was TEXT", or "Command failed NAME
// (reason)" when it did not start; when it later ends with a failure, "Command failed NAME
// (exit 3)". Nothing without a command.
void RunDefinitionCommand(Kelvane& form, const IBusMsgDef& def);

// Makes def's power request: logs "Power was Off" or "Power failed Off (reason)". Nothing
// without one.
void RequestDefinitionPower(Kelvane& form, const IBusMsgDef& def);

}  // namespace kelvane
