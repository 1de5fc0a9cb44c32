// The message table: the loaded definitions in matching order, the index from id value to
// definition, and the matcher's plan of the table. Written by the loader; the matcher and
// the dispatcher change only the definitions' match and button state.
#pragma once
#include <cstdint>
#include <vector>

#include "state/ibus_msg_def.h"
#include "state/match_plan.h"

namespace kelvane {

// The id value of the message that the idle countdown dispatches.
constexpr int16_t kIdleMessageId = 1;

struct MsgTable {
  std::vector<IBusMsgDef> IBusMsgs;
  IdIndexTable IdIndex{};
  MatchPlan matchPlan;

  // The definition that IdIndex designates for an id value (0 to 255).
  IBusMsgDef& ById(int16_t id) { return IBusMsgs[IdIndex[static_cast<uint8_t>(id)]]; }
  // The definition with the id value `id` (the one IdIndex designates), or null when no
  // definition has it: IdIndex then designates the first definition, whatever its id value.
  IBusMsgDef* FindById(int16_t id) {
    if (id < 0 || id > 255 || IBusMsgs.empty()) return nullptr;
    IBusMsgDef& def = ById(id);
    return def.iId == id ? &def : nullptr;
  }
};

}  // namespace kelvane
