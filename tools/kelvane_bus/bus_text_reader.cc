// Cutting bus text into numbered lines.
#include "kelvane_bus/bus_text_reader.h"

namespace kelvane {

void BusTextReader::Complete(std::string_view text, std::vector<NumberedLine>& out) {
  ++lineNumber_;
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  BusLine line = ParseBusLine(text);
  if (line.kind != BusLine::Kind::kNothing) out.push_back({lineNumber_, std::move(line)});
}

std::vector<NumberedLine> BusTextReader::Add(std::string_view text) {
  std::vector<NumberedLine> out;
  size_t newline;
  while ((newline = text.find('\n')) != std::string_view::npos) {
    partial_.append(text.substr(0, newline));
    Complete(partial_, out);
    partial_.clear();
    text.remove_prefix(newline + 1);
  }
  partial_.append(text);
  return out;
}

std::vector<NumberedLine> BusTextReader::Finish() {
  std::vector<NumberedLine> out;
  if (!partial_.empty()) Complete(partial_, out);
  partial_.clear();
  return out;
}

}  // namespace kelvane
