// What the matcher works out once, at load, so that a received byte costs only the
// definitions it can move: the value of every piece of every template, the definitions
// whose first piece accepts each byte value, and the definitions within a partial match.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace kelvane {

// The value a piece stands for, or kAnyByte for the piece "XX".
constexpr int16_t kAnyByte = -1;

struct MatchPlan {
  bool built = false;
  // pieces[d][k]: the piece that the (k+1)-th accepted text of definition d is compared with.
  std::vector<std::vector<int16_t>> pieces;
  // Definitions (by position, ascending) that take part in matching and whose first piece
  // accepts the byte value; and those whose first piece is "XX".
  std::array<std::vector<int32_t>, 256> firstByte;
  std::vector<int32_t> firstAny;
  // Definitions within a partial match (iMatchPos above 1), ascending.
  std::vector<int32_t> active;
};

}  // namespace kelvane
