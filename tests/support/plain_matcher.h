// The matching rule as it is written, offering every text to every definition in table
// order and reading each piece from the template at every step: the reference that the
// matcher's shortcuts must agree with, and the baseline its benchmark runs beside.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "messages/ibus_msg_def.h"
#include "messages/message_table.h"

namespace kelvane {

// Advances every definition by one text; on a completed match resets them all and returns
// the completed definition's position, else -1. Dispatching is the caller's business.
inline int PlainMatchStep(std::vector<IBusMsgDef>& defs, const std::string& text) {
  for (size_t d = 0; d < defs.size(); ++d) {
    IBusMsgDef& def = defs[d];
    if (!def.bParse) continue;
    std::string_view piece =
        std::string_view(def.sMsgTemplate).substr(static_cast<size_t>(def.iMatchPos - 1), 2);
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
      for (IBusMsgDef& other : defs) {
        other.iMatchPos = 1;
        other.sReceived.clear();
      }
      return static_cast<int>(d);
    }
  }
  return -1;
}

}  // namespace kelvane
