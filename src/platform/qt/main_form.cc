// The main window's widgets and their design.
#include "platform/qt/main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

#include "platform/qt/log_list.h"
#include "platform/qt/wrapping_push_button.h"

namespace kelvane {
namespace {

const QColor kWindowBack(98, 97, 156);
const QColor kLogBack(192, 192, 255);
const QColor kStatusBack(128, 128, 255);

// The named family where the system has it, else the nearest sans-serif of the same build
// (the Helvetica-like faces first, whose widths are closest), at the given size and weight.
QFont DesignFont(const QString& family, double points, bool bold) {
  QFont font;
  font.setFamilies({family, QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                    QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
                    QStringLiteral("Helvetica"), QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(points);
  font.setWeight(bold ? QFont::Bold : QFont::Normal);
  return font;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect place) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);  // texts from the configuration are never markup
  label->setGeometry(place);
  return label;
}

// A caption label: transparent, white, bold, left-aligned at the top.
QLabel* MakeCaption(QWidget* parent, const char* name, const QString& text, QRect place) {
  QLabel* label = MakeLabel(parent, name, text, place);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setFont(DesignFont(QStringLiteral("MS Sans Serif"), 8.25, true));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(palette);
  return label;
}

// A status label: its own background, centred text in "MS SystemEx" 9.75 pt bold.
QLabel* MakeStatus(QWidget* parent, const char* name, QRect place, const QColor& text) {
  QLabel* label = MakeLabel(parent, name, QString(), place);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setFont(DesignFont(QStringLiteral("MS SystemEx"), 9.75, true));
  label->setAutoFillBackground(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, kStatusBack);
  palette.setColor(QPalette::WindowText, text);
  label->setPalette(palette);
  return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, QRect place) {
  QPushButton* button = new WrappingPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(place);
  // Enter presses the button that has the focus, as on a dialog.
  button->setAutoDefault(true);
  return button;
}

}  // namespace

MainForm::MainForm()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("Kelvane"));
  setWindowTitle(QStringLiteral("Kelvane"));
  // The client area. The frame is sizable, but nothing moves or resizes with it: the
  // controls keep their places.
  resize(555, 221);
  setFont(DesignFont(QStringLiteral("MS Sans Serif"), 8.25, false));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kWindowBack);
  setPalette(palette);
  setAutoFillBackground(true);

  listLog = new LogList(this);
  listLog->setObjectName(QStringLiteral("ListLog"));
  listLog->setGeometry(0, 0, 353, 225);
  listLog->setFont(DesignFont(QStringLiteral("MS Sans Serif"), 8.25, true));
  QPalette logPalette = listLog->palette();
  logPalette.setColor(QPalette::Base, kLogBack);
  listLog->setPalette(logPalette);

  const QColor buttonText = QApplication::palette().color(QPalette::ButtonText);
  label3 = MakeCaption(this, "Label3", QStringLiteral("Shutdown"), {368, 4, 57, 17});
  lbShutCountDown = MakeStatus(this, "lbShutCountDown", {464, 4, 81, 17}, buttonText);
  label1 = MakeCaption(this, "Label1", QStringLiteral("Serial Port"), {368, 24, 65, 17});
  lblSerialPort = MakeStatus(this, "lblSerialPort", {464, 24, 81, 17}, Qt::black);
  label4 = MakeCaption(this, "Label4", QStringLiteral("Contention"), {368, 44, 117, 13});
  lbContentionMgt = MakeStatus(this, "lbContentionMgt", {464, 44, 81, 17}, Qt::black);
  label2 = MakeCaption(this, "Label2", QStringLiteral("Switched Line"), {368, 64, 117, 13});
  lblSwitchedLine = MakeStatus(this, "LblSwitchedLine", {464, 64, 81, 17}, Qt::black);
  // The caption labels overlap the status labels beside them; the status labels stay on top.
  lbContentionMgt->raise();
  lblSwitchedLine->raise();

  comboIds = new QComboBox(this);
  comboIds->setObjectName(QStringLiteral("ComboIds"));
  comboIds->setEditable(false);
  comboIds->setGeometry(368, 96, 177, 21);

  cmdTest = MakeButton(this, "CmdTest", QStringLiteral("&Simulate Message"), {368, 124, 81, 89});
  cmdTest->setDefault(true);
  cmdClearLog = MakeButton(this, "CmdClearLog", QStringLiteral("&Clear Log"), {464, 124, 81, 25});
  cmdAbout = MakeButton(this, "CmdAbout", QStringLiteral("&About"), {464, 156, 81, 25});
  cmdClose = MakeButton(this, "CmdClose", QStringLiteral("E&xit"), {464, 188, 81, 25});

  setTabOrder(cmdTest, listLog);
  setTabOrder(listLog, cmdAbout);
  setTabOrder(cmdAbout, cmdClose);
  setTabOrder(cmdClose, comboIds);
  setTabOrder(comboIds, cmdClearLog);
  cmdTest->setFocus();
}

void MainForm::CenterOnScreen() {
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  // For a top-level window move() places the frame, whose size is known once it is shown.
  QRect frame = frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
  centrePending_ = frame.size() == size();
}

bool MainForm::event(QEvent* event) {
  bool handled = QWidget::event(event);
  // The window manager has framed the window and placed it: centre the whole frame now.
  if (centrePending_ && event->type() == QEvent::Move && frameGeometry().size() != size()) {
    CenterOnScreen();
  }
  return handled;
}

void MainForm::closeEvent(QCloseEvent* event) {
  if (onClose_) onClose_();
  event->accept();
}

void MainForm::keyPressEvent(QKeyEvent* event) {
  // Enter reaches the window only when no button has the focus (a focused button presses
  // itself): then it presses the default button.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      !(event->modifiers() & ~Qt::KeypadModifier)) {
    cmdTest->click();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace kelvane
