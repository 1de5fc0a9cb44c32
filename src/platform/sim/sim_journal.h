// One ordered record of what the core asked of the simulated platform, shared by every
// simulated seam, so a test can check the order of calls across seams.
#pragma once
#include <string>
#include <vector>

namespace kelvane {

struct SimJournal {
  std::vector<std::string> entries;

  void Add(std::string entry) { entries.push_back(std::move(entry)); }
  void Clear() { entries.clear(); }
};

}  // namespace kelvane
