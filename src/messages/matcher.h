// Recognises configured messages in the stream of received bytes. Every parsed definition
// advances through its template on its own; when the first completes, all partial matches are
// abandoned and it is dispatched. There is no time-out: only a mismatch or a dispatch
// ends a partial match.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "state/msg_table.h"

namespace kelvane {

// Carries out a definition of the table that has just completed; the dispatcher of the
// program layer.
using DispatchFn = std::function<void(IBusMsgDef& def)>;

// Works out the piece values and first-byte lists of the loaded table. MatchIncoming does it
// on first use; the table must not change shape afterwards.
void BuildMatchPlan(MsgTable& table);

// Offers one received text to every parsed definition, in table order. When one completes,
// every partial match is abandoned and the definition goes to `dispatch`; the definitions
// after it never see the text.
void MatchIncoming(MsgTable& table, const std::string& text, const DispatchFn& dispatch);

// Abandons every partial match.
void ResetAllMatches(MsgTable& table);

}  // namespace kelvane
