// The demo target's window.
#include "kelvane_demo_target/key_log_window.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

#include "kelvane_demo_target/key_description.h"

namespace kelvane {

KeyLogWindow::KeyLogWindow(const QString& title, bool echo) : list_(new QListWidget), echo_(echo) {
  setWindowTitle(title);
  auto* layout = new QVBoxLayout(this);
  auto* hint = new QLabel(QStringLiteral("Key presses received by this window:"));
  layout->addWidget(hint);
  // The list only shows; the window itself keeps the focus so every key reaches it.
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(list_);
  setFocusPolicy(Qt::StrongFocus);
  resize(420, 320);
}

QStringList KeyLogWindow::Lines() const {
  QStringList lines;
  for (int i = 0; i < list_->count(); ++i) lines << list_->item(i)->text();
  return lines;
}

void KeyLogWindow::AddLine(const QString& line) {
  list_->addItem(line);
  list_->scrollToBottom();
  if (echo_) {
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
  }
}

bool KeyLogWindow::event(QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    AddLine(DescribeKey(key->key(), key->modifiers(), key->text(), key->isAutoRepeat()));
    return true;
  }
  return QWidget::event(event);
}

void KeyLogWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Asked for once the window is mapped, since a window system grants focus only then.
  QTimer::singleShot(0, this, [this] {
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
  });
}

}  // namespace kelvane
