// Loading the message table from the INI file: [IBusIdsDefine] names the messages in
// matching order with their id values, each [ID:<name>] holds a template and its actions,
// [WMUserEventsDefine] numbers the user events. Every configuration error shows its message
// and ends the program; only the first one is reported.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "state/msg_table.h"

namespace kelvane {

struct Kelvane;

// How often loading lets the pump make a pass, in microseconds of the pump's clock.
constexpr int64_t kLoadingPassUs = 20'000;

// Reads every definition, in the order of [IBusIdsDefine], into IBusMsgs and IdIndex, or
// ends the program. oIniFile's Path must be set. Every kLoadingPassUs the pump makes one
// pass, so that a signal ends the program during a long load.
void LoadIBusIds(Kelvane& form);

// Fills the last element of IBusMsgs (just added by the caller) for the message `name`
// with id value `id` (0 or more), and its IdIndex entry.
void LoadIBusMsgDef(Kelvane& form, int32_t id, const std::string& name);

// Reads def's actions on the PC from its `section`: "Media", "Command" split into its words,
// and "Power". An unknown media or power value and a command with an unclosed quote are
// configuration errors. Nothing set is the rule: a definition without them does only what it did before.
void LoadPcActions(Kelvane& form, IBusMsgDef& def, const std::string& section);

// The id value of a message name: its value in [IBusIdsDefine] as a 16-bit number, -1 when
// the name is not a key there. Leaves the reader's Section at [IBusIdsDefine].
int16_t LookUpMessageId(Kelvane& form, const std::string& name);

// The id value of the first definition named exactly `name`; ends the program (a box, then
// the process ends) when none is.
int16_t GetIBusMsgIDByName(const MsgTable& table, const Platform& platform,
                           const std::string& name);

// The IdIndex entry for that definition's id value; ends the program when none is named so.
int32_t GetIBusMsgIndexByName(const MsgTable& table, const Platform& platform,
                              const std::string& name);

// The byte form of a template: pieces of two characters (one at the end), a space skipped
// only where a piece would begin, each piece giving the byte of its value.
std::string HexTemplateToBytes(std::string_view msgTemplate);

// The value of a piece: its spaces and tabs dropped, the hex digits it then begins with
// (0 with none). Of more than eight digits only the last eight count.
int PieceValue(std::string_view piece);

}  // namespace kelvane
