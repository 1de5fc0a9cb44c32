// Recognises configured messages in the stream of received bytes. Every parsed definition
// advances through its template on its own; when the first completes, all partial matches are
// abandoned and it is dispatched. There is no time-out: only a mismatch or a dispatch
// ends a partial match.
#pragma once
#include <cstdint>
#include <string>

namespace kelvane {

struct Kelvane;
struct IBusMsgDef;

// Carries out a definition that has just completed; the dispatcher of the program layer.
using DispatchFn = void (*)(Kelvane& form, IBusMsgDef& def);

// Works out the piece values and first-byte lists of the loaded table. MatchIncoming does it
// on first use; the table must not change shape afterwards.
void BuildMatchPlan(Kelvane& form);

// Offers one received text to every parsed definition, in table order. When one completes,
// every partial match is abandoned and the definition goes to `dispatch`; the definitions
// after it never see the text.
void MatchIncoming(Kelvane& form, const std::string& text, DispatchFn dispatch);

// Abandons every partial match.
void ResetAllMatches(Kelvane& form);

}  // namespace kelvane
