// The matching rule as it is written, offering every text to every definition in table
// order and reading each piece from the template at every step: the reference that the
// matcher's shortcuts must agree with, and the baseline its benchmark runs beside.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "state/ibus_msg_def.h"
#include "messages/message_table.h"

namespace kelvane {

// Advances every definition by one text. On a completed match it resets every match, then
// calls onDispatch with the definition's position (which may feed further texts, as a
// dispatch waiting for the bus does) and returns the position; else -1.
inline int PlainMatchStep(std::vector<IBusMsgDef>& defs, const std::string& text,
                          const std::function<void(int)>& onDispatch = {}) {
  for (size_t d = 0; d < defs.size(); ++d) {
    IBusMsgDef& def = defs[d];
    if (!def.bParse) continue;
    // The piece at iMatchPos: two characters, one at the end, none past the end.
    const auto pos = static_cast<size_t>(def.iMatchPos - 1);
    std::string_view piece =
        pos < def.sMsgTemplate.size() ? std::string_view(def.sMsgTemplate).substr(pos, 2)
                                      : std::string_view();
    bool accepts = piece == "XX" ||
                   (text.size() == 1 && static_cast<unsigned char>(text[0]) == PieceValue(piece));
    if (!accepts) {
      def.iMatchPos = 1;
      def.sReceived.clear();
      continue;
    }
    def.sReceived += text;
    def.iMatchPos = static_cast<int16_t>(def.iMatchPos + 2);
    if (def.iMatchPos >= def.iTemplateLen) {
      // Every match is reset before the dispatch, so that the states nested texts build
      // during it survive it (and the completed definition can be recognised again inside
      // its own dispatch).
      for (IBusMsgDef& other : defs) {
        other.iMatchPos = 1;
        other.sReceived.clear();
      }
      if (onDispatch) onDispatch(static_cast<int>(d));
      return static_cast<int>(d);
    }
  }
  return -1;
}

}  // namespace kelvane
