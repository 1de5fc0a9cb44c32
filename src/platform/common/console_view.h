// The main window's stand-in when the program runs without a window (--headless): log lines
// go to standard output one per line; message boxes and changes of the status labels go to
// standard error. The lists are kept in memory so the core sees the same counts, order and
// item data as with the window; nothing is ever selected.
#pragma once
#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "platform/view.h"

namespace kelvane {

class ConsoleView : public View {
 public:
  // `out` receives the log, `err` the message boxes and label changes. Both must outlive
  // the view. With flushEachLine false, the owner calls Flush (before the event loop waits),
  // so that a dispatch's lines leave in one write.
  ConsoleView(std::ostream& out, std::ostream& err, bool flushEachLine = true)
      : out_(out), err_(err), flushEachLine_(flushEachLine) {}

  // Flushes `out` when log lines were written since the last flush; nothing otherwise.
  void Flush();

  void SetHandlers(ViewHandlers handlers) override { handlers_ = std::move(handlers); }

  int LogCount() const override { return logCount_; }
  void LogClear() override { logCount_ = 0; }
  // Writes the line, and flushes at once unless the owner flushes.
  void LogAdd(const std::string& line) override;

  int ComboAdd(const std::string& text) override;
  void ComboSetItemData(int index, int32_t data) override;
  int32_t ComboItemData(int index) const override;
  int ComboSelectedIndex() const override { return -1; }

  // Writes "<caption>: <text>" when the text differs from the one shown before. This and
  // the other writes to `err` flush the waiting log lines first, so both streams keep the
  // order of events.
  void SetLabel(StatusLabel label, const std::string& text) override;

  void SetCaption(const std::string& caption) override { caption_ = caption; }

  void SetVisible(bool) override {}
  void SetMinimized(bool) override {}

  // Writes the line to the error stream, after "kelvane: ".
  void Notice(const std::string& text) override;

  // Writes the text, line by line, and answers OK.
  MsgBoxAnswer MessageBox(const std::string& text, const std::string& caption, MsgBoxIcon icon,
                          MsgBoxButtons buttons) override;

  // What is shown, read back for the tests: the core never reads it.
  std::string ComboItemText(int index) const;
  int ComboCount() const { return static_cast<int>(comboItems_.size()); }
  std::string Label(StatusLabel label) const;
  std::string Caption() const { return caption_; }

 private:
  std::ostream& out_;
  std::ostream& err_;
  const bool flushEachLine_;
  bool unflushed_ = false;  // log lines written since the last flush
  ViewHandlers handlers_;
  int logCount_ = 0;
  std::vector<std::string> comboItems_;
  std::vector<int32_t> comboData_;
  std::array<std::string, 4> labels_;
  std::string caption_ = "Kelvane";
};

// The text of one output line: decoded for display, with every control character shown as
// '?' so that a line stays one line and cannot drive the terminal.
std::string ConsoleLine(const std::string& bytes);

}  // namespace kelvane
