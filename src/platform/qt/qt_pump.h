// The event pump of the user-interface thread over the Qt event loop. A pass processes what
// is pending (posted callables, due timers, window events) without blocking; callables may
// be posted from any thread and run on the user-interface thread in posting order.
#pragma once
#include <map>
#include <memory>

#include "platform/pump.h"

class QObject;
class QSocketNotifier;
class QTimer;
class QEventLoop;

namespace kelvane {

class QtPump : public Pump {
 public:
  // Needs a QCoreApplication (or QApplication) and must be made on the user-interface
  // thread: posted callables run on the thread that made the pump.
  QtPump();
  ~QtPump() override;

  void Pass() override;
  // Like Pass, but when nothing is pending blocks up to maxMs milliseconds for an event (or
  // a timer falling due) before returning.
  void PassWaiting(int maxMs);
  void PassUntil(int64_t deadlineUs) override;
  int64_t NowUs() const override;
  void Post(std::function<void()> callable) override;
  // A QSocketNotifier on the descriptor; Qt's event loop watches it in nested passes too.
  int WatchReadable(ReadableHandle handle, std::function<void()> onReadable) override;
  void UnwatchReadable(int watch) override;
  std::unique_ptr<Timer> CreateTimer(const char* name) override;
  // Runs the Qt event loop until Quit; Quit while no Run is under way has no effect.
  void Run() override;
  void Quit() override;

 private:
  std::unique_ptr<QObject> context_;  // lives on the user-interface thread; posted calls target it
  std::unique_ptr<QTimer> waitBound_;  // ends a PassWaiting that nothing else wakes
  QEventLoop* running_ = nullptr;     // the loop of the Run under way, if any
  std::map<int, QSocketNotifier*> watches_;  // owned; deleted once no handler of theirs runs
  int lastWatch_ = 0;
};

}  // namespace kelvane
