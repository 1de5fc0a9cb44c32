// The first definition to complete on a frame.
//
// A definition that completes on the byte at j has accepted the bytes j-m+1 to j with its m
// compared pieces, one after the other. So every definition that can complete on a frame is
// found by walking the tree from each byte of the frame. Finding a fitting stretch is not
// enough, though: the matcher does not try a byte again as a new start after it broke a
// partial match, so each one found is then run over the frame as the matcher runs it.
#include "messages/first_match.h"

#include <algorithm>

#include "messages/matcher.h"

namespace kelvane {
namespace {

// The number of pieces the matcher compares before a template of `length` characters is
// complete: one for every two characters, a last single one not counted, at least one.
int32_t ComparedPieces(int16_t length) { return std::max<int32_t>(1, length / 2); }

bool Accepts(int16_t piece, unsigned char byte) { return piece == kAnyByte || piece == byte; }

int32_t ChildFor(FirstMatchIndex& index, int32_t node, int16_t piece) {
  auto& children = index.nodes[static_cast<size_t>(node)].children;
  auto at = std::lower_bound(children.begin(), children.end(), std::make_pair(piece, int32_t{-1}));
  if (at != children.end() && at->first == piece) return at->second;
  const auto child = static_cast<int32_t>(index.nodes.size());
  const int32_t depth = index.nodes[static_cast<size_t>(node)].depth + 1;
  children.insert(at, {piece, child});  // before growing nodes, which moves `children`
  index.nodes.emplace_back();
  index.nodes.back().depth = depth;
  return child;
}

// The byte of `frame` on which the definition completes as the matcher runs it from no
// partial match, or -1.
int32_t CompletesAt(const std::vector<int16_t>& pieces, int32_t compared, std::string_view frame) {
  int32_t accepted = 0;
  for (size_t j = 0; j < frame.size(); ++j) {
    if (!Accepts(pieces[static_cast<size_t>(accepted)], static_cast<unsigned char>(frame[j]))) {
      accepted = 0;  // and this byte is not tried again as a first piece
      continue;
    }
    if (++accepted == compared) return static_cast<int32_t>(j);
  }
  return -1;
}

}  // namespace

FirstMatchIndex BuildFirstMatchIndex(MsgTable& table) {
  if (!table.matchPlan.built) BuildMatchPlan(table);
  FirstMatchIndex index;
  index.nodes.emplace_back();
  for (size_t d = 0; d < table.IBusMsgs.size(); ++d) {
    const IBusMsgDef& def = table.IBusMsgs[d];
    if (!def.bParse) continue;
    const std::vector<int16_t>& pieces = table.matchPlan.pieces[d];
    const int32_t compared = ComparedPieces(def.iTemplateLen);
    if (pieces.size() < static_cast<size_t>(compared)) continue;  // an empty template
    int32_t node = 0;
    for (int32_t k = 0; k < compared; ++k) node = ChildFor(index, node, pieces[static_cast<size_t>(k)]);
    int32_t& position = index.nodes[static_cast<size_t>(node)].position;
    if (position < 0) position = static_cast<int32_t>(d);  // d ascends: the lowest stays
  }
  return index;
}

int32_t FirstToComplete(const MsgTable& table, const FirstMatchIndex& index,
                        std::string_view frame) {
  // The nodes of definitions whose compared pieces fit some stretch of the frame.
  std::vector<int32_t> found;
  std::vector<int32_t> level, next;
  for (size_t start = 0; start < frame.size(); ++start) {
    level.assign(1, 0);
    for (size_t j = start; j < frame.size() && !level.empty(); ++j) {
      const auto byte = static_cast<unsigned char>(frame[j]);
      next.clear();
      for (int32_t node : level) {
        for (const auto& [piece, child] : index.nodes[static_cast<size_t>(node)].children) {
          if (piece > byte) break;
          if (!Accepts(piece, byte)) continue;
          next.push_back(child);
          if (index.nodes[static_cast<size_t>(child)].position >= 0) found.push_back(child);
        }
      }
      std::swap(level, next);
    }
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());

  int32_t best = -1;
  int32_t bestAt = -1;
  for (int32_t node : found) {
    const FirstMatchIndex::Node& n = index.nodes[static_cast<size_t>(node)];
    const int32_t at =
        CompletesAt(table.matchPlan.pieces[static_cast<size_t>(n.position)], n.depth, frame);
    if (at < 0) continue;
    if (best < 0 || at < bestAt || (at == bestAt && n.position < best)) {
      best = n.position;
      bestAt = at;
    }
  }
  return best;
}

}  // namespace kelvane
