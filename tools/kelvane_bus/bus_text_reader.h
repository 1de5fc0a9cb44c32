// Cuts bus text (a replay file, or what is typed on standard input) into numbered lines and
// reads each of them, so that a bad line can be reported by its number.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "kelvane_bus/bus_line.h"

namespace kelvane {

struct NumberedLine {
  int number = 0;  // from 1
  BusLine line;
};

// The longest line read; the longest frame (257 bytes as spaced hex) with a comment fits
// many times over. A longer line is a mistake (a binary file, /dev/zero): it is reported,
// and not kept whole.
inline constexpr size_t kLongestBusLine = 64 * 1024;

class BusTextReader {
 public:
  // Takes more text, in pieces of any size; returns the lines it completes, blank and
  // comment lines left out, and an error line for a line longer than kLongestBusLine, which
  // is reported as soon as it is that long. Memory stays bounded whatever the text.
  std::vector<NumberedLine> Add(std::string_view text);

  // The end of the text: returns the last line if it had no line break.
  std::vector<NumberedLine> Finish();

 private:
  void Complete(std::string_view text, std::vector<NumberedLine>& out);

  std::string partial_;
  bool overlong_ = false;  // the rest of an overlong line, already reported, is skipped
  int lineNumber_ = 0;
};

}  // namespace kelvane
