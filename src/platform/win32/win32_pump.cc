// The Windows event pump: a queue with a wake event, steady-clock timers, the thread's window
// messages, and a message-only window that carries the work into modal loops.
#include "platform/win32/win32_pump.h"

// timeapi.h needs the types of windows.h before it.
#include "platform/win32/windows_api.h"
#include <timeapi.h>  // NOLINT(build/include_order)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/timer.h"

namespace kelvane {

using Clock = std::chrono::steady_clock;

namespace {

constexpr UINT kWakeMessage = WM_APP + 0x4B;  // "K"
constexpr UINT_PTR kSystemTimer = 1;
constexpr wchar_t kWindowClass[] = L"KelvanePump";

}  // namespace

struct Win32Pump::Shared {
  mutable std::mutex mutex;
  std::deque<std::function<void()>> queue;
  HANDLE wake = nullptr;                // auto-reset; set by every Post
  HWND window = nullptr;                // message-only; made and used on the pump's thread
  std::atomic<bool> wakePosted{false};  // a wake message is on its way to `window`
  std::vector<Win32Timer*> timers;      // touched on the user-interface thread only
  // What the window runs when a foreign modal loop dispatches its messages.
  std::function<void()> runPosted;
  std::function<void()> runTimers;
  std::function<void()> timersChanged;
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

class Win32Pump::Win32Timer final : public Timer {
 public:
  Win32Timer(std::shared_ptr<Shared> shared, const char* name)
      : shared_(std::move(shared)), name_(name ? name : "") {
    shared_->timers.push_back(this);
  }
  ~Win32Timer() override {
    auto& timers = shared_->timers;
    timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
    Changed();
  }
  void SetInterval(int ms) override {
    interval_ = ms;
    Restart();
  }
  int Interval() const override { return interval_; }
  void SetEnabled(bool enabled) override {
    enabled_ = enabled;
    Restart();
  }
  bool Enabled() const override { return enabled_; }
  void SetOnTick(std::function<void()> onTick) override { onTick_ = std::move(onTick); }

  // A negative interval, like 0, never ticks.
  bool Armed() const { return enabled_ && interval_ > 0; }
  Clock::time_point Due() const { return due_; }
  // Ticks once when due; periods missed while no pass ran are not made up.
  void TickIfDue(Clock::time_point now) {
    if (!Armed() || now < due_) return;
    due_ = now + std::chrono::milliseconds(interval_);
    // A copy, so that a handler replacing the handler does not destroy the running one.
    auto onTick = onTick_;
    if (onTick) onTick();
  }

 private:
  void Restart() {
    due_ = Clock::now() + std::chrono::milliseconds(std::max(interval_, 0));
    Changed();
  }
  void Changed() {
    if (shared_->timersChanged) shared_->timersChanged();
  }

  std::shared_ptr<Shared> shared_;
  std::string name_;
  int interval_ = 0;
  bool enabled_ = false;
  Clock::time_point due_{};
  std::function<void()> onTick_;
};

Win32Pump::Win32Pump() : shared_(std::make_shared<Shared>()) {
  shared_->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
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
  shared_->runPosted = [this] { RunPosted(); };
  shared_->runTimers = [this] { RunDueTimers(); };
  shared_->timersChanged = [this] { ScheduleSystemTimer(); };
  timeBeginPeriod(1);
}

Win32Pump::~Win32Pump() {
  timeEndPeriod(1);
  // Timers that outlive the pump must not call back into it.
  shared_->runPosted = nullptr;
  shared_->runTimers = nullptr;
  shared_->timersChanged = nullptr;
  if (shared_->window) {
    KillTimer(shared_->window, kSystemTimer);
    SetWindowLongPtrW(shared_->window, GWLP_USERDATA, 0);
    DestroyWindow(shared_->window);
    shared_->window = nullptr;
  }
  if (shared_->wake) CloseHandle(shared_->wake);
}

void Win32Pump::Pass() {
  RunPosted();
  RunDueTimers();
  DispatchMessages();
}

void Win32Pump::RunPosted() {
  size_t count;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    count = shared_->queue.size();
  }
  // One at a time from the shared queue, so that a nested pass continues in order.
  for (size_t i = 0; i < count; ++i) {
    std::function<void()> callable;
    {
      std::lock_guard<std::mutex> lock(shared_->mutex);
      if (shared_->queue.empty()) break;
      callable = std::move(shared_->queue.front());
      shared_->queue.pop_front();
    }
    if (callable) callable();
  }
}

void Win32Pump::RunDueTimers() {
  const auto now = Clock::now();
  std::vector<Win32Timer*> timers = shared_->timers;
  for (Win32Timer* timer : timers) {
    // A tick handler may destroy another timer: only tick those still registered.
    const auto& live = shared_->timers;
    if (std::find(live.begin(), live.end(), timer) != live.end()) timer->TickIfDue(now);
  }
  ScheduleSystemTimer();
}

void Win32Pump::ScheduleSystemTimer() {
  if (shared_->window == nullptr) return;
  const auto now = Clock::now();
  bool armed = false;
  auto earliest = Clock::time_point::max();
  for (const Win32Timer* timer : shared_->timers) {
    if (!timer->Armed()) continue;
    armed = true;
    earliest = std::min(earliest, timer->Due());
  }
  if (!armed) {
    KillTimer(shared_->window, kSystemTimer);
    return;
  }
  const auto left =
      earliest <= now ? 0 : std::chrono::ceil<std::chrono::milliseconds>(earliest - now).count();
  const auto delay = std::clamp<long long>(left, USER_TIMER_MINIMUM, 0x7FFFFFFF);
  SetTimer(shared_->window, kSystemTimer, static_cast<UINT>(delay), nullptr);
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
      if (message.message == WM_TIMER && message.wParam == kSystemTimer) continue;
    }
    if (dialog_ != nullptr && IsWindow(static_cast<HWND>(dialog_)) &&
        IsDialogMessageW(static_cast<HWND>(dialog_), &message)) {
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

unsigned long Win32Pump::WaitBound(unsigned long capMs) const {
  const auto now = Clock::now();
  unsigned long bound = capMs;
  for (const Win32Timer* timer : shared_->timers) {
    if (!timer->Armed()) continue;
    if (timer->Due() <= now) return 0;
    // Rounded up, so that the wait does not end just before the timer is due.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(timer->Due() - now).count();
    bound = std::min(bound, static_cast<unsigned long>(left));
  }
  return bound;
}

void Win32Pump::Wait(unsigned long timeoutMs) {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (!shared_->queue.empty()) return;
  }
  const DWORD bound = static_cast<DWORD>(WaitBound(timeoutMs));
  if (bound == 0) return;
  // A Post between the check above and this wait has set the event, so it is not missed.
  MsgWaitForMultipleObjectsEx(1, &shared_->wake, bound, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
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
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->queue.push_back(std::move(callable));
  }
  SetEvent(shared_->wake);
  if (shared_->window && !shared_->wakePosted.exchange(true)) {
    if (!PostMessageW(shared_->window, kWakeMessage, 0, 0)) shared_->wakePosted = false;
  }
}

std::unique_ptr<Timer> Win32Pump::CreateTimer(const char* name) {
  return std::make_unique<Win32Timer>(shared_, name);
}

void Win32Pump::Run() {
  quit_ = false;
  while (!quit_) {
    Wait(INFINITE);
    Pass();
  }
  quit_ = false;
}

void Win32Pump::Quit() { quit_ = true; }

size_t Win32Pump::Pending() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->queue.size();
}

}  // namespace kelvane
