// The event pump of the user-interface thread on Windows. Posted callables sit in a queue of
// the pump's own, guarded by a mutex and announced by an event object, so they can be posted
// from any thread and run in posting order; timers keep their due times on the steady clock;
// a pass also dispatches the thread's window messages, so windows and window-system hooks of
// the thread keep working. Waiting blocks in MsgWaitForMultipleObjects: on the wake event, on
// window messages, on the watched event objects, or until the next timer falls due.
//
// A modal loop that is not the pump's (a message box, a window being moved) only dispatches
// window messages. So that posted callables and timers still run inside it, as they do in a
// modal loop of a desktop toolkit, the pump also has a message-only
// window: a post sends it one wake message (one at a time, never a flood), and a system timer
// on it is kept at the next due time of the pump's timers. The pump's own passes take those
// two messages themselves and leave the work to the pass, so a callable posted during a pass
// still waits for the next one. Each of those messages costs a round trip to the window
// system (to the Wine server under Wine), so while the pump's own loop runs, neither is sent:
// they are brought up to date when control leaves that loop, before a window message is
// dispatched (a window procedure may start a modal loop) and around RunForeignLoop.
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/common/posted_queue.h"
#include "platform/common/steady_timers.h"
#include "platform/pump.h"

namespace kelvane {

class Win32Pump final : public Pump {
 public:
  // Made on the user-interface thread: passes, timers and Run belong to that thread. Raises
  // the system timer resolution to 1 ms while the pump lives, so that short timer periods
  // and waits are not stretched to the default 15.6 ms tick.
  Win32Pump();
  Win32Pump(const Win32Pump&) = delete;
  Win32Pump& operator=(const Win32Pump&) = delete;
  ~Win32Pump() override;

  // Runs the callables that were queued when the pass began, one at a time (a callable that
  // makes a nested pass continues the same queue, in order), then the timers that are due,
  // then every pending window message of the thread. Never blocks.
  void Pass() override;
  // Blocks until something is posted, a window message arrives, a timer falls due or maxMs
  // pass, whichever comes first, then makes a pass.
  void PassWaiting(int maxMs);
  // Waits to the deadline in whole milliseconds (the resolution of the wait), at least one
  // while time is left, then passes.
  void PassUntil(int64_t deadlineUs) override;
  int64_t NowUs() const override;
  // Safe from any thread.
  void Post(std::function<void()> callable) override;
  // The handle is a manual-reset event object (the wait would swallow an auto-reset one's
  // signal); a pass runs the handler while it is signalled. The wait covers 62 watches.
  int WatchReadable(ReadableHandle handle, std::function<void()> onReadable) override;
  void UnwatchReadable(int watch) override;
  std::unique_ptr<Timer> CreateTimer(const char* name) override;
  // Makes waiting passes until Quit, or until the thread receives WM_QUIT.
  void Run() override;
  void Quit() override;

  // Runs `loop`, a modal loop that is not the pump's (MessageBoxW), with posted callables
  // and timers kept running inside it.
  void RunForeignLoop(const std::function<void()>& loop);

  // A top-level window whose keyboard navigation (Tab, access keys, Enter for the default
  // button) the passes handle with IsDialogMessage; nullptr for none.
  void SetDialogWindow(void* window) { dialog_ = window; }

  // How many posted callables wait to run (for tests).
  size_t Pending() const;

  // The state that the message window shares with the pump (internal).
  struct Shared;

 private:
  void RunDueTimers();
  void RunReadableWatches();
  void DispatchMessages();
  // The armed timers changed: the system timer follows at once outside the pump's own loop,
  // and when control leaves it inside.
  void TimersChanged();
  // Control leaves the pump's own loop: the system timer and the wake message are brought
  // up to date for a modal loop that may follow.
  void LeaveOwnLoop();
  // Sends the message window its wake message unless one is on its way.
  void PostWakeMessage();
  // Keeps the system timer of the message window at the earliest due time of the armed
  // timers, or stops it when none is armed.
  void ScheduleSystemTimer();
  // The system timer's WM_TIMER came: it is set for the next due time, or killed.
  void SystemTimerFired();

  // Milliseconds until the earliest armed timer falls due, capped at capMs.
  unsigned long WaitBound(unsigned long capMs) const;
  void Wait(unsigned long timeoutMs);

  struct Watch {
    int id;
    void* handle;
    std::shared_ptr<std::function<void()>> onReadable;  // shared: the handler may end it
  };

  // What the last wait proved about the watched events, for the pass that follows it only:
  // the watch whose event ended the wait is signalled, and after a wait that timed out none
  // of the watches it covered is. The pass asks the others (a system call each).
  struct WaitResult {
    bool valid = false;
    int signalled = 0;                // the id of the watch that ended the wait, or 0
    std::vector<int> quiet;           // the ids of the watches a timed-out wait covered
  };

  std::shared_ptr<Shared> shared_;
  WaitResult lastWait_;
  // When the system timer fires, as last set; none once it has fired or while it is killed.
  std::optional<std::chrono::steady_clock::time_point> systemTimerDue_;
  bool systemTimerSet_ = false;    // SetTimer holds, until KillTimer
  bool systemTimerStale_ = false;  // the timers changed in the pump's own loop
  // True while the code that runs was called by the pump's own loop (Run, a pass, a wait),
  // not by a window message's dispatch or by a modal loop of someone else's.
  bool ownLoop_ = false;
  // The next pass runs only the posted callables and the timers (see Wait).
  bool lightPassNext_ = false;
  bool lastPassLight_ = false;
  std::vector<Watch> watches_;
  int lastWatch_ = 0;
  PostedQueue posted_;
  SteadyTimers timers_;
  bool quit_ = false;
  void* dialog_ = nullptr;
};

}  // namespace kelvane
