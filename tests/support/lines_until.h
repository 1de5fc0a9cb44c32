// Reading a test client's output up to a marker line, as the display tests read back what a
// target window received: bounded by a deadline on a steady clock.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/steady_now.h"

namespace kelvane::test {

// The lines that `readLine` gives (it waits at most the milliseconds it is passed, nullopt
// when none came) up to, not including, the first that equals `marker`; nullopt when the
// marker did not come within timeoutMs.
inline std::optional<std::vector<std::string>> LinesUntilMarker(
    const std::function<std::optional<std::string>(long long leftMs)>& readLine,
    const std::string& marker, int timeoutMs) {
  std::vector<std::string> lines;
  const long long deadline = NowMs() + timeoutMs;
  for (;;) {
    const long long left = deadline - NowMs();
    if (left <= 0) return std::nullopt;
    auto line = readLine(left);
    if (!line) return std::nullopt;
    if (*line == marker) return lines;
    lines.push_back(*line);
  }
}

}  // namespace kelvane::test
