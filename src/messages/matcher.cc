// The template matcher.
//
// A definition without a partial match that the text does not fit stays exactly as it was,
// so a received byte only needs to visit the definitions within a partial match and those
// whose first piece accepts it. Those lists are kept in the match plan; the outcome is the
// same as offering the text to every definition in table order.
#include "messages/matcher.h"

#include <algorithm>

#include "messages/message_table.h"

namespace kelvane {
namespace {

// The piece that begins at 0-based position `pos` of the template: two characters, or one
// at the end, or none past the end (the value of which is 0).
int16_t PieceAt(const std::string& msgTemplate, size_t pos) {
  if (pos >= msgTemplate.size()) return 0;
  std::string_view piece = std::string_view(msgTemplate).substr(pos, 2);
  if (piece == "XX") return kAnyByte;
  return static_cast<int16_t>(PieceValue(piece));
}

bool Accepts(int16_t piece, const std::string& text) {
  if (piece == kAnyByte) return true;
  return text.size() == 1 && static_cast<unsigned char>(text[0]) == piece;
}

// The piece that the definition's next accepted text is compared with.
int16_t NextPiece(const MatchPlan& plan, const IBusMsgDef& def, size_t position) {
  const auto& pieces = plan.pieces[position];
  size_t step = static_cast<size_t>(def.iMatchPos - 1) / 2;
  return step < pieces.size() ? pieces[step] : 0;
}

// Merges ascending lists of positions into one ascending list without repeats.
std::vector<int32_t> Candidates(const std::vector<int32_t>& a, const std::vector<int32_t>& b,
                                const std::vector<int32_t>& c) {
  std::vector<int32_t> ab;
  ab.reserve(a.size() + b.size());
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(ab));
  std::vector<int32_t> all;
  all.reserve(ab.size() + c.size());
  std::set_union(ab.begin(), ab.end(), c.begin(), c.end(), std::back_inserter(all));
  return all;
}

}  // namespace

void BuildMatchPlan(MsgTable& table) {
  MatchPlan& plan = table.matchPlan;
  plan = MatchPlan{};
  plan.pieces.resize(table.IBusMsgs.size());
  for (size_t d = 0; d < table.IBusMsgs.size(); ++d) {
    const IBusMsgDef& def = table.IBusMsgs[d];
    for (size_t pos = 0; pos < def.sMsgTemplate.size(); pos += 2) {
      plan.pieces[d].push_back(PieceAt(def.sMsgTemplate, pos));
    }
    if (!def.bParse) continue;
    int16_t first = PieceAt(def.sMsgTemplate, 0);
    auto position = static_cast<int32_t>(d);
    if (first == kAnyByte) {
      plan.firstAny.push_back(position);
    } else {
      plan.firstByte[static_cast<size_t>(first)].push_back(position);
    }
    if (def.iMatchPos > 1) plan.active.push_back(position);
  }
  plan.built = true;
}

void MatchIncoming(MsgTable& table, const std::string& text, const DispatchFn& dispatch) {
  if (!table.matchPlan.built) BuildMatchPlan(table);
  MatchPlan& plan = table.matchPlan;
  static const std::vector<int32_t> kNone;
  const std::vector<int32_t>& byFirst =
      text.size() == 1 ? plan.firstByte[static_cast<unsigned char>(text[0])] : kNone;
  std::vector<int32_t> candidates = Candidates(plan.active, byFirst, plan.firstAny);

  std::vector<int32_t> active;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const int32_t position = candidates[i];
    IBusMsgDef& def = table.IBusMsgs[static_cast<size_t>(position)];
    if (!def.bParse) continue;
    if (!Accepts(NextPiece(plan, def, static_cast<size_t>(position)), text)) {
      def.iMatchPos = 1;
      def.sReceived.clear();
      continue;
    }
    def.sReceived += text;
    def.iMatchPos = static_cast<int16_t>(def.iMatchPos + 2);
    if (def.iMatchPos >= def.iTemplateLen) {
      // Every partial match is abandoned before the dispatch, not after it: what nested
      // receptions recognise or begin while the dispatch waits for the bus then survives its
      // end, and the dispatched definition can be recognised again during its own wait. A
      // dispatch without nested receptions leaves the same states either way.
      ResetAllMatches(table);
      dispatch(def);
      return;
    }
    active.push_back(position);
  }
  plan.active = std::move(active);
}

void ResetAllMatches(MsgTable& table) {
  for (IBusMsgDef& def : table.IBusMsgs) {
    def.iMatchPos = 1;
    def.sReceived.clear();
  }
  table.matchPlan.active.clear();
}

}  // namespace kelvane
