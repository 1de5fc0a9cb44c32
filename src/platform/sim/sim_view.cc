// The recording main-window stand-in.
#include "platform/sim/sim_view.h"

#include "platform/sim/sim_journal.h"
#include "platform/common/combo_order.h"

namespace kelvane {
namespace {

// These names become part of the journal entries that SetLabel writes, so changing one changes the
// text a test has to match.
const char* LabelName(StatusLabel label) {
  switch (label) {
    case StatusLabel::ShutCountDown: return "lbShutCountDown";
    case StatusLabel::SerialPort: return "lblSerialPort";
    case StatusLabel::ContentionMgt: return "lbContentionMgt";
    case StatusLabel::SwitchedLine: return "LblSwitchedLine";
  }
  return "?";
}

}  // namespace

void SimView::LogClear() { log_.clear(); }

void SimView::LogAdd(const std::string& line) { log_.push_back(line); }

void SimView::Notice(const std::string& text) {
  notices_.push_back(text);
  if (journal_) journal_->Add("view notice " + text);
}

int SimView::ComboAdd(const std::string& text) {
  // The position must be found before the insertion and used for both lists, because combo_ and
  // comboData_ are matched by index. If data is 1, 2 and the new text goes to position 1, data
  // becomes 1, 0, 2. Items from that position on move up by one, so indexes returned earlier may
  // no longer fit.
  int position = SortedInsertPosition(combo_, text);
  combo_.insert(combo_.begin() + position, text);
  comboData_.insert(comboData_.begin() + position, 0);
  if (journal_) journal_->Add("view combo add " + text);
  return position;
}

void SimView::ComboSetItemData(int index, int32_t data) {
  // An index outside the list is ignored, so nothing is stored and nothing is reported.
  if (index >= 0 && index < ComboCount()) comboData_[index] = data;
}

int32_t SimView::ComboItemData(int index) const {
  // Zero is also the data of a freshly added item, so it does not tell a caller that the index was
  // wrong.
  return (index >= 0 && index < ComboCount()) ? comboData_[index] : 0;
}

std::string SimView::ComboItemText(int index) const {
  return (index >= 0 && index < ComboCount()) ? combo_[index] : std::string();
}

void SimView::SetLabel(StatusLabel label, const std::string& text) {
  labels_[label] = text;
  // The history grows on every call, even when the text is unchanged, while labels_ keeps just the
  // latest text.
  labelHistory_[label].push_back(text);
  if (journal_) journal_->Add(std::string("view label ") + LabelName(label) + " " + text);
}

std::string SimView::Label(StatusLabel label) const {
  // Uses find because operator[] would add an entry and cannot be called in a const method.
  auto it = labels_.find(label);
  return it == labels_.end() ? std::string() : it->second;
}

void SimView::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (journal_) journal_->Add("view caption " + caption);
}

void SimView::SetVisible(bool visible) {
  visible_ = visible;
  if (journal_) journal_->Add(std::string("view visible ") + (visible ? "true" : "false"));
}

void SimView::SetMinimized(bool minimized) {
  minimized_ = minimized;
  if (journal_) journal_->Add(std::string("view minimized ") + (minimized ? "true" : "false"));
}

MsgBoxAnswer SimView::MessageBox(const std::string& text, const std::string& caption,
                                 MsgBoxIcon icon, MsgBoxButtons buttons) {
  // The box is recorded before whileBox_ runs, so that callback can already see it.
  boxes_.push_back(SimMessageBox{text, caption, icon, buttons});
  if (journal_) journal_->Add("view msgbox " + text);
  if (whileBox_) whileBox_();
  // The queue is checked after the callback, which may therefore still supply the answer. Answers
  // are used up in order: with two queued, a third box gets Ok.
  if (answers_.empty()) return MsgBoxAnswer::Ok;
  MsgBoxAnswer answer = answers_.front();
  answers_.pop_front();
  return answer;
}

}  // namespace kelvane
