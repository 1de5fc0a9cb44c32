// The order of the sorted message list: names compare without regard to letter case, and a
// name equal to items already listed goes after them. Every view implementation uses this,
// so the position an item gets does not depend on the window toolkit.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

// The position at which `text` is inserted into the sorted `items`.
int SortedInsertPosition(const std::vector<std::string>& items, std::string_view text);

}  // namespace kelvane
