// The console stand-in for the main window.
#include "platform/common/console_view.h"

#include "base/text_decoding.h"
#include "platform/common/combo_order.h"

namespace kelvane {
namespace {

// The caption label that stands beside each status label in the window.
const char* LabelCaption(StatusLabel label) {
  switch (label) {
    case StatusLabel::ShutCountDown: return "Shutdown";
    case StatusLabel::SerialPort: return "Serial Port";
    case StatusLabel::ContentionMgt: return "Contention";
    case StatusLabel::SwitchedLine: return "Switched Line";
  }
  return "?";
}

}  // namespace

std::string ConsoleLine(const std::string& bytes) {
  std::string text = DisplayUtf8(bytes);
  for (char& ch : text) {
    auto c = static_cast<unsigned char>(ch);
    // Runs after decoding and leaves bytes from 0x80 up alone, so multi-byte characters survive. A
    // line feed inside the text becomes '?' too.
    if ((c < 0x20 && c != '\t') || c == 0x7F) ch = '?';
  }
  return text;
}

void ConsoleView::LogAdd(const std::string& line) {
  ++logCount_;
  out_ << ConsoleLine(line) << '\n';
  unflushed_ = true;
  if (flushEachLine_) Flush();
}

void ConsoleView::Flush() {
  // Keeps the calls before each write to err_ cheap when no log line is waiting.
  if (!unflushed_) return;
  unflushed_ = false;
  out_.flush();
}

int ConsoleView::ComboAdd(const std::string& text) {
  int position = SortedInsertPosition(comboItems_, text);
  // Both vectors take the insertion at the same position, so an item and its data keep one index.
  // Items from there on move up by one, which makes indexes returned earlier for them stale.
  comboItems_.insert(comboItems_.begin() + position, text);
  comboData_.insert(comboData_.begin() + position, 0);
  return position;
}

void ConsoleView::ComboSetItemData(int index, int32_t data) {
  // An index out of range is ignored here and reads back as 0 or an empty string below.
  if (index >= 0 && index < ComboCount()) comboData_[static_cast<size_t>(index)] = data;
}

int32_t ConsoleView::ComboItemData(int index) const {
  return (index >= 0 && index < ComboCount()) ? comboData_[static_cast<size_t>(index)] : 0;
}

std::string ConsoleView::ComboItemText(int index) const {
  return (index >= 0 && index < ComboCount()) ? comboItems_[static_cast<size_t>(index)]
                                              : std::string();
}

void ConsoleView::SetLabel(StatusLabel label, const std::string& text) {
  std::string& current = labels_[static_cast<size_t>(label)];
  // Labels start empty, so setting an empty text first writes nothing.
  if (current == text) return;
  current = text;
  Flush();
  err_ << LabelCaption(label) << ": " << ConsoleLine(text) << '\n' << std::flush;
}

std::string ConsoleView::Label(StatusLabel label) const {
  return labels_[static_cast<size_t>(label)];
}

void ConsoleView::Notice(const std::string& text) {
  Flush();
  err_ << "kelvane: " << ConsoleLine(text) << '\n' << std::flush;
}

MsgBoxAnswer ConsoleView::MessageBox(const std::string& text, const std::string&, MsgBoxIcon,
                                     MsgBoxButtons) {
  Flush();
  // A line ends at LF; a CR just before it belongs to the line end.
  size_t start = 0;
  // "a\r\nb\n" writes "a", "b" and an empty line, since the text after the last LF counts as a
  // line as well.
  while (true) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos
                                                                   : end - start);
    // Dropped before ConsoleLine, which would show it as '?'.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    err_ << ConsoleLine(line) << '\n';
    if (end == std::string::npos) break;
    start = end + 1;
  }
  err_ << std::flush;
  // The answer is OK whichever buttons were asked for, so a caller never waits for input.
  return MsgBoxAnswer::Ok;
}

}  // namespace kelvane
