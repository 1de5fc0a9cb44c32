// The demo target's window: it keeps the keyboard focus and lists every key press it
// receives, newest at the bottom, so keystrokes sent by Kelvane can be seen arriving.
#pragma once
#include <QWidget>

class QListWidget;

namespace kelvane {

class KeyLogWindow : public QWidget {
 public:
  // echo: also print each line on standard output, for scripts that watch the window.
  KeyLogWindow(const QString& title, bool echo);

  // The lines shown so far, oldest first.
  QStringList Lines() const;

 protected:
  // Takes key presses before the focus chain can use Tab and Backtab.
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void AddLine(const QString& line);

  QListWidget* list_;
  bool echo_;
};

}  // namespace kelvane
