// A recording stand-in for the main window: it keeps the log, the sorted message list, the
// labels, caption and visibility, and answers message boxes from a script. A test can select
// an item and click the buttons through the handlers the core installed.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/view.h"

namespace kelvane {

struct SimJournal;

struct SimMessageBox {
  std::string text;
  std::string caption;
  MsgBoxIcon icon;
  MsgBoxButtons buttons;
};

class SimView : public View {
 public:
  explicit SimView(SimJournal* journal = nullptr) : journal_(journal) {}

  void SetHandlers(ViewHandlers handlers) override { handlers_ = std::move(handlers); }
  int LogCount() const override { return static_cast<int>(log_.size()); }
  void LogClear() override;
  void LogAdd(const std::string& line) override;
  int ComboAdd(const std::string& text) override;
  void ComboSetItemData(int index, int32_t data) override;
  int32_t ComboItemData(int index) const override;
  int ComboSelectedIndex() const override { return selected_; }
  void SetLabel(StatusLabel label, const std::string& text) override;
  void SetCaption(const std::string& caption) override;
  void SetVisible(bool visible) override;
  void SetMinimized(bool minimized) override;
  void Notice(const std::string& text) override;
  MsgBoxAnswer MessageBox(const std::string& text, const std::string& caption, MsgBoxIcon icon,
                          MsgBoxButtons buttons) override;

  // Test controls.
  const std::vector<std::string>& Log() const { return log_; }
  const std::vector<std::string>& Notices() const { return notices_; }
  const std::vector<SimMessageBox>& MessageBoxes() const { return boxes_; }
  void Select(int index) { selected_ = index; }
  // Answers for the next message boxes, in order; Ok when none is queued.
  void QueueAnswer(MsgBoxAnswer answer) { answers_.push_back(answer); }
  // Run while a message box is "open", as its modal loop would run the pump.
  void SetWhileMessageBox(std::function<void()> whileOpen) { whileBox_ = std::move(whileOpen); }
  const ViewHandlers& Handlers() const { return handlers_; }
  bool Visible() const { return visible_; }
  bool Minimized() const { return minimized_; }
  // Every text a label has shown, in order.
  const std::vector<std::string>& LabelHistory(StatusLabel label) { return labelHistory_[label]; }

  // What is shown, read back for the tests: the core never reads it.
  std::string ComboItemText(int index) const;
  int ComboCount() const { return static_cast<int>(combo_.size()); }
  std::string Label(StatusLabel label) const;
  std::string Caption() const { return caption_; }

 private:
  SimJournal* journal_;
  ViewHandlers handlers_;
  std::vector<std::string> log_;
  std::vector<std::string> notices_;
  std::vector<std::string> combo_;
  std::vector<int32_t> comboData_;
  int selected_ = -1;
  std::map<StatusLabel, std::string> labels_;
  std::map<StatusLabel, std::vector<std::string>> labelHistory_;
  std::string caption_ = "Kelvane";  // as every window starts, until the program sets it
  bool visible_ = false;
  bool minimized_ = false;
  std::vector<SimMessageBox> boxes_;
  std::deque<MsgBoxAnswer> answers_;
  std::function<void()> whileBox_;
};

}  // namespace kelvane
