// The Windows event pump: a queue with a wake event, steady-clock timers, the thread's window
// messages, and a message-only window that carries the work into modal loops.
#include "platform/win32/win32_pump.h"

// timeapi.h needs the types of windows.h before it.
#include "platform/win32/windows_api.h"
#include <timeapi.h>  // NOLINT(build/include_order)

#include <algorithm>
#include <atomic>
#include <chrono>

#include "platform/timer.h"

namespace kelvane {

using Clock = std::chrono::steady_clock;

namespace {

constexpr UINT kWakeMessage = WM_APP + 0x4B;  // "K"
constexpr UINT_PTR kSystemTimer = 1;
constexpr wchar_t kWindowClass[] = L"KelvanePump";

}  // namespace

struct Win32Pump::Shared {
  HANDLE wake = nullptr;                // auto-reset; set by a Post from another thread
  DWORD thread = 0;                     // the pump's own thread
  HWND window = nullptr;                // message-only; made and used on the pump's thread
  std::atomic<bool> wakePosted{false};  // a wake message is on its way to `window`
  // What the window runs when a foreign modal loop dispatches its messages.
  std::function<void()> runPosted;
  std::function<void()> runTimers;
};

namespace {

LRESULT CALLBACK PumpWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* shared = reinterpret_cast<Win32Pump::Shared*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (shared != nullptr) {
    if (message == kWakeMessage) {
      shared->wakePosted = false;
      if (shared->runPosted) shared->runPosted();
      return 0;
    }
    if (message == WM_TIMER && wParam == kSystemTimer) {
      if (shared->runTimers) shared->runTimers();
      return 0;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

Win32Pump::Win32Pump() : shared_(std::make_shared<Shared>()) {
  shared_->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  shared_->thread = GetCurrentThreadId();
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = PumpWindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kWindowClass;
  RegisterClassW(&windowClass);  // fails harmlessly when a pump registered it before
  shared_->window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
  if (shared_->window) {
    SetWindowLongPtrW(shared_->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(shared_.get()));
  }
  shared_->runPosted = [this] { posted_.RunQueued(); };
  // In a foreign modal loop the system timer is the only clock: kept at the next due time
  // after every tick of it.
  shared_->runTimers = [this] {
    timers_.RunDue(Clock::now());
    SystemTimerFired();
  };
  timers_.SetOnChanged([this] { TimersChanged(); });
  timeBeginPeriod(1);
}

Win32Pump::~Win32Pump() {
  timeEndPeriod(1);
  // Timers that outlive the pump must not call back into it.
  shared_->runPosted = nullptr;
  shared_->runTimers = nullptr;
  timers_.SetOnChanged(nullptr);
  if (shared_->window) {
    KillTimer(shared_->window, kSystemTimer);
    SetWindowLongPtrW(shared_->window, GWLP_USERDATA, 0);
    DestroyWindow(shared_->window);
    shared_->window = nullptr;
  }
  if (shared_->wake) CloseHandle(shared_->wake);
}

void Win32Pump::Pass() {
  // A light pass runs what the pass before it queued, and the timers; the pass after it
  // asks the events and the message queue again.
  const bool light = lightPassNext_;
  lightPassNext_ = false;
  lastPassLight_ = light;
  const bool outer = ownLoop_;
  ownLoop_ = true;
  posted_.RunQueued();
  if (!light) RunReadableWatches();
  RunDueTimers();
  if (!light) DispatchMessages();
  ownLoop_ = outer;
  if (!outer) LeaveOwnLoop();
}

void Win32Pump::RunForeignLoop(const std::function<void()>& loop) {
  const bool outer = ownLoop_;
  LeaveOwnLoop();
  ownLoop_ = false;
  loop();
  ownLoop_ = outer;
}

void Win32Pump::LeaveOwnLoop() {
  if (systemTimerStale_) {
    systemTimerStale_ = false;
    ScheduleSystemTimer();
  }
  if (posted_.Size() > 0) PostWakeMessage();
}

void Win32Pump::PostWakeMessage() {
  if (shared_->window && !shared_->wakePosted.exchange(true)) {
    if (!PostMessageW(shared_->window, kWakeMessage, 0, 0)) shared_->wakePosted = false;
  }
}

int Win32Pump::WatchReadable(ReadableHandle handle, std::function<void()> onReadable) {
  watches_.push_back(Watch{++lastWatch_, reinterpret_cast<void*>(handle),
                           std::make_shared<std::function<void()>>(std::move(onReadable))});
  return lastWatch_;
}

void Win32Pump::UnwatchReadable(int watch) {
  watches_.erase(std::remove_if(watches_.begin(), watches_.end(),
                                [watch](const Watch& w) { return w.id == watch; }),
                 watches_.end());
}

void Win32Pump::RunReadableWatches() {
  // What the wait before this pass proved is used once; a pass with no wait before it, or a
  // watch the wait did not settle, asks the event itself.
  const WaitResult known = std::move(lastWait_);
  lastWait_ = WaitResult{};
  // A handler may end any watch or pass the pump again: the list is copied first, and a
  // watch ended meanwhile is skipped.
  const std::vector<Watch> watches = watches_;
  for (const Watch& watch : watches) {
    auto still = std::find_if(watches_.begin(), watches_.end(),
                              [&](const Watch& w) { return w.id == watch.id; });
    if (still == watches_.end()) continue;
    if (known.valid && watch.id != known.signalled &&
        std::find(known.quiet.begin(), known.quiet.end(), watch.id) != known.quiet.end()) {
      continue;  // was not signalled when the wait ended; the next wait returns at once if it is now
    }
    if (!(known.valid && watch.id == known.signalled) &&
        WaitForSingleObject(static_cast<HANDLE>(watch.handle), 0) != WAIT_OBJECT_0) {
      continue;
    }
    (*watch.onReadable)();
  }
}

void Win32Pump::RunDueTimers() {
  // A tick moves the ticked timer's due time on; nothing else does without telling.
  if (timers_.RunDue(Clock::now())) TimersChanged();
}

void Win32Pump::TimersChanged() {
  // The pump's own waits end at the next due time by themselves; the system timer only
  // serves a foreign modal loop, so in the pump's own loop it is set when control leaves it.
  if (ownLoop_) {
    systemTimerStale_ = true;
  } else {
    ScheduleSystemTimer();
  }
}

void Win32Pump::ScheduleSystemTimer() {
  if (shared_->window == nullptr) return;
  const auto due = timers_.EarliestDue();
  if (!due) {
    if (systemTimerSet_) KillTimer(shared_->window, kSystemTimer);
    systemTimerSet_ = false;
    systemTimerDue_.reset();
    return;
  }
  // A system timer that fires no later than needed is left alone: a timer started again at
  // every received byte would otherwise cost a call of SetTimer (a round trip to the Wine
  // server) for each byte. Firing early is harmless: the fire sets it again.
  if (systemTimerDue_ && *systemTimerDue_ <= *due) return;
  const auto now = Clock::now();
  const auto left =
      *due <= now ? 0 : std::chrono::ceil<std::chrono::milliseconds>(*due - now).count();
  const auto delay = std::clamp<long long>(left, USER_TIMER_MINIMUM, 0x7FFFFFFF);
  SetTimer(shared_->window, kSystemTimer, static_cast<UINT>(delay), nullptr);
  systemTimerSet_ = true;
  systemTimerDue_ = now + std::chrono::milliseconds(delay);
}

void Win32Pump::SystemTimerFired() {
  // A system timer repeats: once it has fired it is set anew for the next due time, or, in
  // the pump's own loop, stopped until control leaves that loop.
  systemTimerDue_.reset();
  if (ownLoop_ && systemTimerSet_ && shared_->window) {
    KillTimer(shared_->window, kSystemTimer);
    systemTimerSet_ = false;
  }
  TimersChanged();
}

void Win32Pump::DispatchMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      quit_ = true;
      break;
    }
    // The pump's own messages carry work into foreign modal loops; in a pass of its own that
    // work is done by the pass itself (and what was posted during it waits for the next).
    if (message.hwnd == shared_->window && shared_->window != nullptr) {
      if (message.message == kWakeMessage) {
        shared_->wakePosted = false;
        continue;
      }
      if (message.message == WM_TIMER && message.wParam == kSystemTimer) {
        SystemTimerFired();  // the pass runs the due timers itself
        continue;
      }
    }
    // A window procedure may run a modal loop of its own (a window being moved): what is
    // posted and the next due time are announced to the message window first.
    LeaveOwnLoop();
    ownLoop_ = false;
    if (dialog_ == nullptr || !IsWindow(static_cast<HWND>(dialog_)) ||
        !IsDialogMessageW(static_cast<HWND>(dialog_), &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    ownLoop_ = true;
  }
}

unsigned long Win32Pump::WaitBound(unsigned long capMs) const {
  const auto due = timers_.EarliestDue();
  if (!due) return capMs;
  const auto now = Clock::now();
  if (*due <= now) return 0;
  // Rounded up, so that the wait does not end just before the timer is due.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - now).count();
  return std::min(capMs, static_cast<unsigned long>(left));
}

void Win32Pump::Wait(unsigned long timeoutMs) {
  lastWait_ = WaitResult{};
  if (posted_.Size() > 0) {
    // Work that a pass queued for the next one (the drain of a read's bytes): that pass has
    // just asked the events and the message queue, so the next is a light one, and the
    // pass after it asks again.
    lightPassNext_ = !lastPassLight_;
    return;
  }
  const DWORD bound = static_cast<DWORD>(WaitBound(timeoutMs));
  if (bound == 0) return;
  // A Post from another thread between the check above and this wait has set the event, so
  // it is not missed; one from this thread was made before the check. The watched events
  // only wake the wait; the pass then runs their handlers.
  HANDLE handles[MAXIMUM_WAIT_OBJECTS - 1];
  int ids[MAXIMUM_WAIT_OBJECTS - 1];
  DWORD count = 0;
  handles[count++] = shared_->wake;
  for (const Watch& watch : watches_) {
    if (count == MAXIMUM_WAIT_OBJECTS - 1) break;
    ids[count] = watch.id;
    handles[count++] = static_cast<HANDLE>(watch.handle);
  }
  const DWORD result =
      MsgWaitForMultipleObjectsEx(count, handles, bound, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  // The wait names the lowest-numbered signalled object: that watch is signalled. A time-out
  // means that none of the covered events was signalled.
  if (result > WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + count) {
    lastWait_.valid = true;
    lastWait_.signalled = ids[result - WAIT_OBJECT_0];
  } else if (result == WAIT_TIMEOUT) {
    lastWait_.valid = true;
    lastWait_.quiet.assign(ids + 1, ids + count);
  }
}

void Win32Pump::PassWaiting(int maxMs) {
  if (maxMs > 0) Wait(static_cast<unsigned long>(maxMs));
  Pass();
}

void Win32Pump::PassUntil(int64_t deadlineUs) {
  const int64_t left = deadlineUs - NowUs();
  PassWaiting(left <= 0 ? 0 : static_cast<int>(std::min<int64_t>((left + 999) / 1000, 1 << 30)));
}

int64_t Win32Pump::NowUs() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
      .count();
}

void Win32Pump::Post(std::function<void()> callable) {
  posted_.Push(std::move(callable));
  // The pump's own thread is not in the wait: the wait sees the queue before it blocks. In
  // the pump's own loop no foreign modal loop needs the wake message until control leaves.
  if (GetCurrentThreadId() != shared_->thread) {
    SetEvent(shared_->wake);
  } else if (ownLoop_) {
    return;
  }
  PostWakeMessage();
}

std::unique_ptr<Timer> Win32Pump::CreateTimer(const char*) { return timers_.Create(); }

void Win32Pump::Run() {
  quit_ = false;
  const bool outer = ownLoop_;
  ownLoop_ = true;
  while (!quit_) {
    Wait(INFINITE);
    Pass();
  }
  ownLoop_ = outer;
  if (!outer) LeaveOwnLoop();
  quit_ = false;
}

void Win32Pump::Quit() { quit_ = true; }

size_t Win32Pump::Pending() const { return posted_.Size(); }

}  // namespace kelvane
