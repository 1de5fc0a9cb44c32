// The main window as a View over Qt Widgets: it shows what the core asks for, reports the
// clicks and the closing of the window through ViewHandlers, and runs modal message boxes.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/view.h"

#include <QElapsedTimer>

class QTimer;
class QWidget;

namespace kelvane {

class MainForm;

class QtMainWindow : public View {
 public:
  // Needs a QApplication; made on the user-interface thread. The window starts hidden.
  QtMainWindow();
  ~QtMainWindow() override;

  void SetHandlers(ViewHandlers handlers) override;

  int LogCount() const override;
  void LogClear() override;
  void LogAdd(const std::string& line) override;

  int ComboAdd(const std::string& text) override;
  void ComboSetItemData(int index, int32_t data) override;
  // 0 for a position outside the list.
  int32_t ComboItemData(int index) const override;
  int ComboSelectedIndex() const override;

  void SetLabel(StatusLabel label, const std::string& text) override;

  void SetCaption(const std::string& caption) override;

  // The first time the window is shown it is placed in the middle of the screen.
  void SetVisible(bool visible) override;
  // On a hidden window the state is kept and takes effect when the window is shown.
  void SetMinimized(bool minimized) override;

  // Written to standard error, as the window has no place for it.
  void Notice(const std::string& text) override;

  MsgBoxAnswer MessageBox(const std::string& text, const std::string& caption, MsgBoxIcon icon,
                          MsgBoxButtons buttons) override;

  // The top-level widget, for the program's wiring and for tests that look at the controls
  // by their object names.
  QWidget* Widget() const;

  // What is shown, read back for the tests: the core never reads it.
  // Empty for a position outside the list.
  std::string ComboItemText(int index) const;
  int ComboCount() const;
  std::string Label(StatusLabel label) const;
  std::string Caption() const { return caption_; }

 private:
  // Runs the unload handler the first time the window closes.
  void Unload();

  std::unique_ptr<MainForm> form_;
  ViewHandlers handlers_;
  std::vector<std::string> comboItems_;  // the byte strings, in the list's order
  std::array<std::string, 4> labels_;
  std::string caption_ = "Kelvane";
  bool shownOnce_ = false;
  bool unloaded_ = false;
  // The log's refresh (see LogAdd).
  static constexpr qint64 kLogRefreshMs = 100;
  void RefreshLog();
  std::unique_ptr<QTimer> refreshTimer_;
  QElapsedTimer lastRefresh_;
  bool refreshPending_ = false;  // lines were added since the last refresh
  bool follow_ = false;          // the refresh scrolls to the newest line
};

}  // namespace kelvane
