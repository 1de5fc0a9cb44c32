// The Qt event pump.
#include "platform/qt/qt_pump.h"

#include <QCoreApplication>
#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <thread>

#include "platform/qt/qt_timer_adapter.h"

namespace kelvane {

QtPump::QtPump() : context_(std::make_unique<QObject>()), waitBound_(std::make_unique<QTimer>()) {
  context_->setObjectName(QStringLiteral("kelvane.pump"));
  waitBound_->setSingleShot(true);
  waitBound_->setTimerType(Qt::PreciseTimer);
}

QtPump::~QtPump() {
  for (auto& [id, notifier] : watches_) delete notifier;
}

void QtPump::Pass() {
  // One non-blocking round of the dispatcher: posted events, due timers and window events
  // alike. Events posted during the round wait for the next pass.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtPump::PassWaiting(int maxMs) {
  if (maxMs <= 0) {
    Pass();
    return;
  }
  // WaitForMoreEvents returns once something has woken the thread; the single-shot bound
  // is such an event when nothing else comes. Some event dispatchers return on a wake-up
  // from another thread before delivering what woke them, so a plain pass follows when the
  // wait handled nothing (not after every wait: in a reply wait on a busy bus that would be
  // a second round of the dispatcher for every byte).
  waitBound_->start(maxMs);
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  const bool handled =
      dispatcher != nullptr &&
      dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  waitBound_->stop();
  if (!handled) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtPump::PassUntil(int64_t deadlineUs) {
  const int64_t left = deadlineUs - NowUs();
  if (left >= 1000) {
    PassWaiting(static_cast<int>(left / 1000));
    return;
  }
  // Below the timers' millisecond: a short sleep, then what came meanwhile is processed.
  if (left > 0) std::this_thread::sleep_for(std::chrono::microseconds(left));
  Pass();
}

int64_t QtPump::NowUs() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void QtPump::Post(std::function<void()> callable) {
  // A queued call on an object of the user-interface thread: Qt keeps the posting order
  // and takes care of the hand-over between threads.
  QMetaObject::invokeMethod(
      context_.get(), [callable = std::move(callable)] { if (callable) callable(); },
      Qt::QueuedConnection);
}

int QtPump::WatchReadable(ReadableHandle handle, std::function<void()> onReadable) {
  auto* notifier = new QSocketNotifier(static_cast<qintptr>(handle), QSocketNotifier::Read);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                   [onReadable = std::move(onReadable)] { onReadable(); });
  watches_[++lastWatch_] = notifier;
  return lastWatch_;
}

void QtPump::UnwatchReadable(int watch) {
  auto found = watches_.find(watch);
  if (found == watches_.end()) return;
  // The handler may be running (a watch ended from inside it): the notifier stops now and
  // goes once control is back in the event loop.
  found->second->setEnabled(false);
  found->second->deleteLater();
  watches_.erase(found);
}

std::unique_ptr<Timer> QtPump::CreateTimer(const char* name) {
  return std::make_unique<QtTimerAdapter>(name);
}

void QtPump::Run() {
  QEventLoop loop;
  QEventLoop* outer = running_;
  running_ = &loop;
  loop.exec();
  running_ = outer;
}

void QtPump::Quit() {
  if (running_) running_->exit(0);
}

}  // namespace kelvane
