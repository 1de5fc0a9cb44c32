// Recognises configured messages in the stream of received bytes. Every parsed definition
// advances through its template on its own; the first to complete is dispatched and all
// partial matches are then abandoned. There is no time-out: only a mismatch or a dispatch
// ends a partial match.
#pragma once
#include <cstdint>
#include <string>

namespace kelvane {

struct Kelvane;

// Works out the piece values and first-byte lists of the loaded table. MatchIncoming does it
// on first use; the table must not change shape afterwards.
void BuildMatchPlan(Kelvane& form);

// Offers one received text to every parsed definition, in table order.
void MatchIncoming(Kelvane& form, const std::string& text);

// Abandons every partial match.
void ResetAllMatches(Kelvane& form);

// The click on CmdTest: feeds the selected definition's byte form to the matcher, one byte
// at a time, with logging on for the duration.
void SimulateMessage(Kelvane& form);

// The id value of the first definition named exactly `name`; ends the program when none is.
int16_t GetIBusMsgIDByName(Kelvane& form, const std::string& name);

// The IdIndex entry for that definition's id value; ends the program when none is named so.
int16_t GetIBusMsgIndexByName(Kelvane& form, const std::string& name);

}  // namespace kelvane
