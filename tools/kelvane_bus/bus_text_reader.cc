// Cutting bus text into numbered lines.
#include "kelvane_bus/bus_text_reader.h"

namespace kelvane {

// Rebuilds lines from text that arrives in arbitrary pieces. Add gathers pieces in partial_ until
// a line break, Complete numbers and parses the result, and Finish does the same for a last line
// without a break. Blank and comment lines are counted too, so reported numbers match the text.
void BusTextReader::Complete(std::string_view text, std::vector<NumberedLine>& out) {
  ++lineNumber_;
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  BusLine line = ParseBusLine(text);
  if (line.kind != BusLine::Kind::kNothing) out.push_back({lineNumber_, std::move(line)});
}

std::vector<NumberedLine> BusTextReader::Add(std::string_view text) {
  std::vector<NumberedLine> out;
  while (!text.empty()) {
    const size_t newline = text.find('\n');
    const std::string_view piece = text.substr(0, newline);
    if (!overlong_) {
      if (partial_.size() + piece.size() > kLongestBusLine) {
        // Counted here because Complete is not called for an overlong line; its remaining pieces
        // are skipped up to the line break.
        ++lineNumber_;
        BusLine line;
        line.kind = BusLine::Kind::kError;
        line.error = "longer than " + std::to_string(kLongestBusLine) +
                     " characters: not bus text";
        out.push_back({lineNumber_, std::move(line)});
        partial_.clear();
        overlong_ = true;
      } else {
        partial_.append(piece);
      }
    }
    if (newline == std::string_view::npos) break;
    if (overlong_) {
      overlong_ = false;
    } else {
      Complete(partial_, out);
      partial_.clear();
    }
    text.remove_prefix(newline + 1);
  }
  return out;
}

std::vector<NumberedLine> BusTextReader::Finish() {
  std::vector<NumberedLine> out;
  if (!partial_.empty() && !overlong_) Complete(partial_, out);
  partial_.clear();
  overlong_ = false;
  return out;
}

}  // namespace kelvane
