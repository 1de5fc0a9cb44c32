// Which definition the matcher dispatches first on a frame that arrives with no partial match
// under way, answered for many frames without offering each frame to the whole table: the
// compared pieces of every parsed template are kept in a tree, so a frame visits only the
// templates that fit some stretch of it.
#pragma once
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "state/msg_table.h"

namespace kelvane {

struct FirstMatchIndex {
  struct Node {
    // (piece value or kAnyByte, node), ascending by piece: kAnyByte comes first.
    std::vector<std::pair<int16_t, int32_t>> children;
    // The lowest position of a parsed definition whose compared pieces are the path to this
    // node; -1 for none. Definitions with the same compared pieces complete together, and
    // of those the matcher dispatches the lowest.
    int32_t position = -1;
    int32_t depth = 0;  // the number of compared pieces
  };
  std::vector<Node> nodes;  // nodes[0] is the root
};

// The index of the loaded table; builds the match plan when it is not built. The table must
// not change shape afterwards.
FirstMatchIndex BuildFirstMatchIndex(MsgTable& table);

// The position of the definition that MatchIncoming would dispatch on `frame`, fed one byte
// at a time with no partial match under way: the one that completes on the earliest byte,
// the lowest position of those that complete on it; -1 when none completes. Touches no
// match state.
int32_t FirstToComplete(const MsgTable& table, const FirstMatchIndex& index,
                        std::string_view frame);

}  // namespace kelvane
