// Ordering of the sorted message list.
#include "platform/common/combo_order.h"

#include <algorithm>

namespace kelvane {
namespace {

// Finds where a name goes in a sorted list by a binary search that folds only A to Z, so the list
// must already be in this same order.
unsigned char Fold(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool LessIgnoringCase(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) {
                                        return Fold(static_cast<unsigned char>(x)) <
                                               Fold(static_cast<unsigned char>(y));
                                      });
}

}  // namespace

int SortedInsertPosition(const std::vector<std::string>& items, std::string_view text) {
  // upper_bound stops after the equal names: "ALPHA" put into "Alpha", "beta" gets position 1, and
  // an empty list gives 0.
  auto it = std::upper_bound(items.begin(), items.end(), text,
                             [](std::string_view t, const std::string& item) {
                               return LessIgnoringCase(t, item);
                             });
  return static_cast<int>(it - items.begin());
}

}  // namespace kelvane
