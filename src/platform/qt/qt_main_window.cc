// The Qt main window behind the View seam.
#include "platform/qt/qt_main_window.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <iostream>

#include "base/text_decoding.h"
#include "platform/qt/log_list.h"
#include "platform/qt/main_form.h"
#include "platform/common/combo_order.h"

namespace kelvane {
namespace {

QString ToDisplay(const std::string& bytes) {
  std::string text = DisplayUtf8(bytes);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Calls a handler through a copy, so that a handler that installs new handlers does not
// destroy itself while it runs.
void Call(const std::function<void()>& handler) {
  auto copy = handler;
  if (copy) copy();
}

}  // namespace

QtMainWindow::QtMainWindow()
    : form_(std::make_unique<MainForm>()), refreshTimer_(std::make_unique<QTimer>()) {
  refreshTimer_->setSingleShot(true);
  QObject::connect(refreshTimer_.get(), &QTimer::timeout, form_.get(), [this] { RefreshLog(); });
  QObject::connect(form_->cmdTest, &QPushButton::clicked, form_.get(),
                   [this] { Call(handlers_.onSimulate); });
  QObject::connect(form_->cmdClearLog, &QPushButton::clicked, form_.get(),
                   [this] { Call(handlers_.onClearLog); });
  QObject::connect(form_->cmdAbout, &QPushButton::clicked, form_.get(),
                   [this] { Call(handlers_.onAbout); });
  QObject::connect(form_->cmdClose, &QPushButton::clicked, form_.get(),
                   [this] { Call(handlers_.onExit); });
  form_->SetOnClose([this] { Unload(); });
#ifndef QT_NO_SESSIONMANAGER
  // The session is ending (logging off, shutting down): the window closes as by its close box.
  QObject::connect(qApp, &QGuiApplication::commitDataRequest, form_.get(),
                   [this](QSessionManager&) { form_->close(); });
#endif
}

QtMainWindow::~QtMainWindow() = default;

void QtMainWindow::SetHandlers(ViewHandlers handlers) { handlers_ = std::move(handlers); }

int QtMainWindow::LogCount() const { return form_->listLog->Count(); }

void QtMainWindow::LogClear() { form_->listLog->Clear(); }

// The list follows its newest line, unless the user has scrolled up to read older ones. The
// lines added in one pass of the event loop are shown by one refresh in the next pass, and
// refreshes come at most every kLogRefreshMs: on a busy bus the lines are gathered and the
// list paints its rows once for them all.
void QtMainWindow::LogAdd(const std::string& line) {
  LogList* list = form_->listLog;
  const bool atEnd = list->AtEnd();
  if (refreshPending_) {
    follow_ = follow_ || atEnd;  // back at the end since the batch began
  } else {
    refreshPending_ = true;
    follow_ = atEnd;
    const qint64 since = lastRefresh_.isValid() ? lastRefresh_.elapsed() : kLogRefreshMs;
    if (since >= kLogRefreshMs) {
      QMetaObject::invokeMethod(list, [this] { RefreshLog(); }, Qt::QueuedConnection);
    } else {
      refreshTimer_->start(static_cast<int>(kLogRefreshMs - since));
    }
  }
  list->Append(ToDisplay(line));
}

void QtMainWindow::RefreshLog() {
  refreshPending_ = false;
  lastRefresh_.start();
  form_->listLog->ShowNewLines(follow_);
}

int QtMainWindow::ComboAdd(const std::string& text) {
  int position = SortedInsertPosition(comboItems_, text);
  comboItems_.insert(comboItems_.begin() + position, text);
  QComboBox* combo = form_->comboIds;
  const bool noSelection = combo->currentIndex() < 0;
  combo->insertItem(position, ToDisplay(text), QVariant(int32_t{0}));
  // A combo box selects the first item put into it; the list must stay without selection.
  if (noSelection) combo->setCurrentIndex(-1);
  return position;
}

void QtMainWindow::ComboSetItemData(int index, int32_t data) {
  if (index < 0 || index >= ComboCount()) return;
  form_->comboIds->setItemData(index, QVariant(data));
}

int32_t QtMainWindow::ComboItemData(int index) const {
  if (index < 0 || index >= ComboCount()) return 0;
  return form_->comboIds->itemData(index).toInt();
}

std::string QtMainWindow::ComboItemText(int index) const {
  if (index < 0 || index >= ComboCount()) return std::string();
  return comboItems_[static_cast<size_t>(index)];
}

int QtMainWindow::ComboCount() const { return form_->comboIds->count(); }

int QtMainWindow::ComboSelectedIndex() const { return form_->comboIds->currentIndex(); }

void QtMainWindow::SetLabel(StatusLabel label, const std::string& text) {
  QLabel* widget = nullptr;
  switch (label) {
    case StatusLabel::ShutCountDown: widget = form_->lbShutCountDown; break;
    case StatusLabel::SerialPort: widget = form_->lblSerialPort; break;
    case StatusLabel::ContentionMgt: widget = form_->lbContentionMgt; break;
    case StatusLabel::SwitchedLine: widget = form_->lblSwitchedLine; break;
  }
  if (!widget) return;
  labels_[static_cast<size_t>(label)] = text;
  widget->setText(ToDisplay(text));
}

std::string QtMainWindow::Label(StatusLabel label) const {
  auto index = static_cast<size_t>(label);
  return index < labels_.size() ? labels_[index] : std::string();
}

void QtMainWindow::SetCaption(const std::string& caption) {
  caption_ = caption;
  form_->setWindowTitle(ToDisplay(caption));
}

void QtMainWindow::SetVisible(bool visible) {
  if (!visible) {
    form_->hide();
    return;
  }
  if (!shownOnce_) form_->CenterOnScreen();
  form_->show();
  if (!shownOnce_) {
    // Now that the frame exists its size is known: centre the whole window.
    form_->CenterOnScreen();
    shownOnce_ = true;
  }
}

void QtMainWindow::SetMinimized(bool minimized) {
  Qt::WindowStates state = form_->windowState();
  state.setFlag(Qt::WindowMinimized, minimized);
  form_->setWindowState(state);
}

void QtMainWindow::Notice(const std::string& text) {
  std::cerr << "kelvane: " << text << std::endl;
}

MsgBoxAnswer QtMainWindow::MessageBox(const std::string& text, const std::string& caption,
                                      MsgBoxIcon icon, MsgBoxButtons buttons) {
  // Over the window when it is shown; in the middle of the screen while it is hidden (during
  // start-up, or when it runs hidden), where a box placed over it would sit in a corner.
  QMessageBox box(form_->isVisible() ? form_.get() : nullptr);
  box.setTextFormat(Qt::PlainText);  // error texts carry file paths, never markup
  QString shown = ToDisplay(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  box.setText(shown);
  box.setWindowTitle(ToDisplay(caption));
  box.setIcon(icon == MsgBoxIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon);
  if (buttons == MsgBoxButtons::OkCancel) {
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
  }
  box.setDefaultButton(QMessageBox::Ok);
  box.exec();
  if (buttons == MsgBoxButtons::OkCancel &&
      box.clickedButton() != box.button(QMessageBox::Ok)) {
    return MsgBoxAnswer::Cancel;
  }
  return MsgBoxAnswer::Ok;
}

QWidget* QtMainWindow::Widget() const { return form_.get(); }

void QtMainWindow::Unload() {
  if (unloaded_) return;
  unloaded_ = true;
  Call(handlers_.onUnload);
}

}  // namespace kelvane
