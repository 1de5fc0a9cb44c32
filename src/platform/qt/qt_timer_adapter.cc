// The desktop timer over QTimer.
#include "platform/qt/qt_timer_adapter.h"

#include <QTimer>

namespace kelvane {

QtTimerAdapter::QtTimerAdapter(const char* name)
    : name_(name ? name : ""), timer_(std::make_unique<QTimer>()) {
  // Periods up to a minute must not drift by the few percent a coarse timer allows.
  timer_->setTimerType(Qt::PreciseTimer);
  timer_->setObjectName(QString::fromStdString(name_));
  QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] {
    // A copy, so a handler that replaces the handler does not destroy the running one.
    auto onTick = onTick_;
    if (onTick) onTick();
  });
}

QtTimerAdapter::~QtTimerAdapter() = default;

void QtTimerAdapter::SetInterval(int ms) {
  interval_ = ms;
  Apply();
}

void QtTimerAdapter::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Apply();
}

void QtTimerAdapter::Apply() {
  if (enabled_ && interval_ > 0) {
    timer_->start(interval_);  // (re)starts a full period from now
  } else {
    timer_->stop();
  }
}

}  // namespace kelvane
