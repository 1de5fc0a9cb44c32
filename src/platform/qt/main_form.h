// The main window's widgets as designed: places and sizes in pixels, colours, fonts, texts,
// access keys, the default button and the focus order. It knows nothing of the core; the
// View over it (QtMainWindow) fills it and connects its buttons.
#pragma once
#include <functional>

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace kelvane {

class LogList;

class MainForm : public QWidget {
 public:
  MainForm();

  // Called once for every close of the window (close box, Alt+F4, the session ending)
  // before it closes; the close is never refused.
  void SetOnClose(std::function<void()> onClose) { onClose_ = std::move(onClose); }

  // Moves the window so that it sits in the middle of the screen it is on. Where the window
  // manager adds its frame only after the window is shown, it is centred again once the
  // frame is known.
  void CenterOnScreen();

  // The controls, named as in the window's design; owned by the form.
  LogList* listLog;
  QLabel* label3;
  QLabel* lbShutCountDown;
  QLabel* label1;
  QLabel* lblSerialPort;
  QLabel* label4;
  QLabel* lbContentionMgt;
  QLabel* label2;
  QLabel* lblSwitchedLine;
  QComboBox* comboIds;
  QPushButton* cmdTest;
  QPushButton* cmdClearLog;
  QPushButton* cmdAbout;
  QPushButton* cmdClose;

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::function<void()> onClose_;
  bool centrePending_ = false;  // centred while the frame was not yet known
};

}  // namespace kelvane
