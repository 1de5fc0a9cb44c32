// The Windows event pump and its timers, on the real clock.
#include "platform/win32/win32_pump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/contract/pump_contract.h"
#include "platform/timer.h"
#include "platform/win32/windows_api.h"
#include "process_cpu.h"

namespace kelvane {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

// An event object, manual-reset, as the serial port's reader signals one.
class EventReadable : public ReadableSource {
 public:
  EventReadable() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~EventReadable() override { CloseHandle(event_); }
  ReadableHandle handle() const override { return reinterpret_cast<ReadableHandle>(event_); }
  void Raise() override { SetEvent(event_); }
  void Lower() override { ResetEvent(event_); }

 private:
  HANDLE event_;
};

using Win32PumpSubject = PumpOf<Win32Pump, EventReadable>;
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, PumpContract, Win32PumpSubject);

// A manual-reset event watched by the pump, whose handler counts its runs and takes the
// signal, as the serial port's handler takes a completed read.
struct CountingWatch {
  explicit CountingWatch(Win32Pump& pump) : event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    pump.WatchReadable(reinterpret_cast<ReadableHandle>(event), [this] {
      ++calls;
      ResetEvent(event);
    });
  }
  ~CountingWatch() { CloseHandle(event); }
  CountingWatch(const CountingWatch&) = delete;
  CountingWatch& operator=(const CountingWatch&) = delete;

  HANDLE event;
  int calls = 0;
};

TEST(Win32PumpTest, PostedCallablesRunInPostingOrderOnThePassingThread) {
  Win32Pump pump;
  std::vector<int> order;
  const auto self = std::this_thread::get_id();
  bool sameThread = true;
  for (int i = 0; i < 5; ++i) {
    pump.Post([&, i] {
      order.push_back(i);
      sameThread = sameThread && std::this_thread::get_id() == self;
    });
  }
  EXPECT_EQ(pump.Pending(), 5u);
  pump.Pass();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(sameThread);
  EXPECT_EQ(pump.Pending(), 0u);
}

// A nested pass here goes on with the callables queued before it; the simulated and the Qt
// pumps run those only once the outer pass resumes.
TEST(Win32PumpTest, ANestedPassContinuesTheQueueInOrder) {
  Win32Pump pump;
  std::vector<int> order;
  pump.Post([&] {
    order.push_back(0);
    pump.Pass();  // runs 1 and 2 inside 0
    order.push_back(10);
  });
  pump.Post([&] { order.push_back(1); });
  pump.Post([&] { order.push_back(2); });
  pump.Pass();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 10}));
}

TEST(Win32PumpTest, PassWaitingWakesAtOnceForAPostFromAnotherThread) {
  Win32Pump pump;
  std::atomic<bool> ran{false};
  std::thread poster([&] {
    std::this_thread::sleep_for(milliseconds(50));
    pump.Post([&] { ran = true; });
  });
  const auto start = Clock::now();
  pump.PassWaiting(5000);
  const auto took = MsSince(start);
  poster.join();
  EXPECT_TRUE(ran);
  EXPECT_LT(took, 2000);
}

TEST(Win32PumpTest, PassWaitingBlocksWithoutSpinningWhenNothingIsPending) {
  Win32Pump pump;
  const double cpuBefore = ProcessCpuMs();
  const auto start = Clock::now();
  pump.PassWaiting(300);
  const auto took = MsSince(start);
  EXPECT_GE(took, 290);
  EXPECT_LT(took, 2000);
  EXPECT_LT(ProcessCpuMs() - cpuBefore, 60.0);
}

TEST(Win32PumpTest, ALateTimerTicksOnceAndDoesNotCatchUp) {
  Win32Pump pump;
  auto timer = pump.CreateTimer("late");
  int ticks = 0;
  timer->SetOnTick([&] { ++ticks; });
  timer->SetInterval(20);
  timer->SetEnabled(true);
  std::this_thread::sleep_for(milliseconds(200));  // ten periods without a pass
  pump.Pass();
  EXPECT_EQ(ticks, 1);
  pump.Pass();
  EXPECT_EQ(ticks, 1);  // the next period starts at the late tick
}

TEST(Win32PumpTest, PassWaitingEndsWhenATimerFallsDue) {
  Win32Pump pump;
  auto timer = pump.CreateTimer("due");
  int ticks = 0;
  timer->SetOnTick([&] { ++ticks; });
  timer->SetInterval(60);
  timer->SetEnabled(true);
  const auto start = Clock::now();
  pump.PassWaiting(5000);
  if (ticks == 0) pump.PassWaiting(5000);  // a wait may end a millisecond early
  EXPECT_EQ(ticks, 1);
  EXPECT_LT(MsSince(start), 1000);
}

TEST(Win32PumpTest, ATickHandlerMayDestroyAnotherTimer) {
  Win32Pump pump;
  auto first = pump.CreateTimer("first");
  auto second = pump.CreateTimer("second");
  int secondTicks = 0;
  first->SetOnTick([&] { second.reset(); });
  second->SetOnTick([&] { ++secondTicks; });
  first->SetInterval(10);
  second->SetInterval(10);
  first->SetEnabled(true);
  second->SetEnabled(true);
  std::this_thread::sleep_for(milliseconds(30));
  pump.Pass();
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(secondTicks, 0);
}

TEST(Win32PumpTest, RunEndsAtQuitFromAPostedCallable) {
  Win32Pump pump;
  std::thread poster([&] {
    std::this_thread::sleep_for(milliseconds(50));
    pump.Post([&] { pump.Quit(); });
  });
  const auto start = Clock::now();
  pump.Run();
  poster.join();
  EXPECT_LT(MsSince(start), 3000);
}

LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP + 1) {
    ++*reinterpret_cast<int*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(Win32PumpTest, APassDispatchesTheThreadsWindowMessages) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = CountingProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"KelvanePumpTest";
  RegisterClassW(&windowClass);
  HWND window = CreateWindowExW(0, L"KelvanePumpTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  int handled = 0;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&handled));
  Win32Pump pump;
  PostMessageW(window, WM_APP + 1, 0, 0);
  PostMessageW(window, WM_APP + 1, 0, 0);
  pump.Pass();
  EXPECT_EQ(handled, 2);

  // A message posted from another thread wakes a waiting pass too.
  std::thread poster([&] {
    std::this_thread::sleep_for(milliseconds(50));
    PostMessageW(window, WM_APP + 1, 0, 0);
  });
  const auto start = Clock::now();
  pump.PassWaiting(5000);
  poster.join();
  EXPECT_EQ(handled, 3);
  EXPECT_LT(MsSince(start), 2000);
  DestroyWindow(window);
}

TEST(Win32PumpTest, RunEndsAtWmQuit) {
  Win32Pump pump;
  pump.Post([] { PostQuitMessage(0); });
  const auto start = Clock::now();
  pump.Run();
  EXPECT_LT(MsSince(start), 3000);
}

// A modal loop that is not the pump's, as a message box runs one: it only gets and dispatches
// window messages.
void ForeignModalLoop(const std::function<bool()>& done, int timeoutMs) {
  const auto start = Clock::now();
  MSG message;
  while (!done() && MsSince(start) < timeoutMs) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

TEST(Win32PumpTest, PostedCallablesRunInsideAForeignModalLoop) {
  Win32Pump pump;
  std::vector<int> order;
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i) pump.Post([&, i] { order.push_back(i); });
  });
  poster.join();
  ForeignModalLoop([&] { return order.size() == 100; }, 5000);
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
}

TEST(Win32PumpTest, TimersTickInsideAForeignModalLoop) {
  Win32Pump pump;
  auto timer = pump.CreateTimer("modal");
  int ticks = 0;
  timer->SetOnTick([&] { ++ticks; });
  timer->SetInterval(30);
  timer->SetEnabled(true);
  const auto start = Clock::now();
  ForeignModalLoop([&] { return ticks >= 3; }, 5000);
  EXPECT_GE(ticks, 3);
  EXPECT_GE(MsSince(start), 3 * 30 - 5);
  timer->SetEnabled(false);
  const int stopped = ticks;
  ForeignModalLoop([] { return false; }, 150);
  EXPECT_EQ(ticks, stopped);
}

// Started again and again (as the gap timer is at every received byte), the timer moves its
// due time later each time; inside a foreign modal loop it still ticks once, a full interval
// after the last start, and not at the due time of the first.
TEST(Win32PumpTest, ATimerStartedAgainTicksInsideAForeignModalLoopAfterItsLastStart) {
  Win32Pump pump;
  auto timer = pump.CreateTimer("restarted");
  int ticks = 0;
  Clock::time_point tickedAt;
  timer->SetOnTick([&] {
    if (ticks++ == 0) tickedAt = Clock::now();
  });
  timer->SetInterval(60);
  Clock::time_point lastStart;
  for (int i = 0; i < 5; ++i) {
    if (i > 0) Sleep(20);
    timer->SetEnabled(false);
    timer->SetEnabled(true);
    lastStart = Clock::now();
  }
  ForeignModalLoop([&] { return ticks >= 1; }, 5000);
  ASSERT_EQ(ticks, 1);
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(tickedAt - lastStart).count(),
            60 - 5);
}

TEST(Win32PumpTest, AMessageBoxKeepsPostsAndTimersRunning) {
  Win32Pump pump;
  auto timer = pump.CreateTimer("box");
  int ticks = 0;
  timer->SetOnTick([&] { ++ticks; });
  timer->SetInterval(20);
  timer->SetEnabled(true);
  bool ran = false;
  // Closes the box from inside its own modal loop, once a posted callable and a tick ran.
  std::function<void()> closer = [&] {
    HWND box = FindWindowW(nullptr, L"Kelvane pump test box");
    if (ran && ticks >= 2 && box) {
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      return;
    }
    std::thread([&] {
      std::this_thread::sleep_for(milliseconds(20));
      pump.Post(closer);
    }).detach();
  };
  pump.Post([&] { ran = true; });
  pump.Post(closer);
  const int answer = MessageBoxW(nullptr, L"inside", L"Kelvane pump test box", MB_OK);
  if (answer == 0) GTEST_SKIP() << "no window driver (Wine without a display): run under Xvfb";
  EXPECT_EQ(answer, IDOK);
  EXPECT_TRUE(ran);
  EXPECT_GE(ticks, 2);
  // Threads of the closer may still post: let them land while the pump lives.
  std::this_thread::sleep_for(milliseconds(60));
  pump.Pass();
}

TEST(Win32PumpTest, AWatchedEventWakesAWaitAndRunsItsHandlerUntilReset) {
  Win32Pump pump;
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  int calls = 0;
  int watch = 0;
  watch = pump.WatchReadable(reinterpret_cast<ReadableHandle>(event), [&] {
    ++calls;
    if (calls == 1) ResetEvent(event);   // taken: not run again until set again
    if (calls == 2) pump.UnwatchReadable(watch);  // left set, but the watch ends
  });
  EXPECT_NE(watch, 0);
  std::thread setter([&] {
    std::this_thread::sleep_for(milliseconds(50));
    SetEvent(event);
  });
  const auto start = Clock::now();
  pump.PassWaiting(5000);
  setter.join();
  EXPECT_LT(MsSince(start), 2000) << "the wait did not wake for the event";
  EXPECT_EQ(calls, 1);
  for (int i = 0; i < 3; ++i) pump.Pass();
  EXPECT_EQ(calls, 1);
  SetEvent(event);
  for (int i = 0; i < 3; ++i) pump.Pass();
  EXPECT_EQ(calls, 2);
  // Ended: a signalled event neither runs the handler nor keeps a wait from sleeping.
  const double cpu = ProcessCpuMs();
  pump.PassWaiting(200);
  EXPECT_EQ(calls, 2);
  EXPECT_LT(ProcessCpuMs() - cpu, 100);
  CloseHandle(event);
}

// The wait's own result stands in for asking the event, but only for the pass right after
// it: an event set after a timed-out wait runs its handler in any later pass.
TEST(Win32PumpTest, AnEventSetAfterATimedOutWaitRunsInTheNextPass) {
  Win32Pump pump;
  CountingWatch watch(pump);
  ASSERT_NE(watch.event, nullptr);
  pump.PassWaiting(20);  // times out: nothing signalled
  EXPECT_EQ(watch.calls, 0);
  SetEvent(watch.event);
  pump.Pass();  // no wait before it: the event is asked
  EXPECT_EQ(watch.calls, 1);
  pump.PassWaiting(20);
  SetEvent(watch.event);
  const auto start = Clock::now();
  pump.PassWaiting(5000);  // the wait returns at once for the signalled event
  EXPECT_LT(MsSince(start), 2000);
  EXPECT_EQ(watch.calls, 2);
}

// A post from the pump's own thread sets no event: the wait sees the queue before it blocks.
TEST(Win32PumpTest, PassWaitingDoesNotBlockOnAPostFromItsOwnThread) {
  Win32Pump pump;
  int runs = 0;
  pump.Post([&] {
    ++runs;
    pump.Post([&] { ++runs; });  // during a pass
  });
  const auto start = Clock::now();
  pump.PassWaiting(5000);
  pump.PassWaiting(5000);
  EXPECT_LT(MsSince(start), 2000);
  EXPECT_EQ(runs, 2);
}

// A window of the test's own whose procedure runs `onApp` for WM_APP: what a window procedure
// that starts a modal loop (a window being moved) looks like to the pump.
class AppMessageWindow {
 public:
  explicit AppMessageWindow(std::function<void()> onApp) : onApp_(std::move(onApp)) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
      auto* self = reinterpret_cast<AppMessageWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      if (self != nullptr && message == WM_APP) {
        self->onApp_();
        return LRESULT{0};
      }
      return DefWindowProcW(window, message, wParam, lParam);
    };
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"KelvanePumpTestWindow";
    RegisterClassW(&windowClass);
    window_ = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                              nullptr, windowClass.hInstance, nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~AppMessageWindow() { DestroyWindow(window_); }
  HWND handle() const { return window_; }

 private:
  std::function<void()> onApp_;
  HWND window_ = nullptr;
};

// The messages of `kinds` (QS_ flags) that wait in the thread's queue.
UINT QueuedKinds(UINT kinds) { return HIWORD(GetQueueStatus(kinds)) & kinds; }

// Inside its own passes the pump sends the window system nothing for a post or a timer (a
// round trip each); once control is back in code that is not the pump's, both are there.
TEST(Win32PumpTest, InsideItsOwnPassesAPostAndATimerSendNoMessage) {
  Win32Pump pump;
  auto timer = pump.CreateTimer("own loop");
  timer->SetOnTick([] {});
  HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  ASSERT_NE(event, nullptr);
  UINT inside = ~0u;
  // A watch's handler, as the serial port's is: nothing was posted from outside the pass.
  pump.WatchReadable(reinterpret_cast<ReadableHandle>(event), [&] {
    ResetEvent(event);
    pump.Post([] {});
    timer->SetInterval(10);
    timer->SetEnabled(true);
    Sleep(40);
    inside = QueuedKinds(QS_POSTMESSAGE | QS_TIMER);
  });
  pump.Pass();
  EXPECT_EQ(inside, 0u);
  Sleep(40);
  EXPECT_EQ(QueuedKinds(QS_POSTMESSAGE | QS_TIMER), UINT{QS_POSTMESSAGE | QS_TIMER});
  timer->SetEnabled(false);
  pump.Pass();
  CloseHandle(event);
}

// A window procedure that a pass dispatches may run a modal loop of its own: what the pass
// posted before it, and the timers, run inside that loop.
TEST(Win32PumpTest, AModalLoopOfAWindowProcedureRunsWhatThePassPostedAndTheTimers) {
  Win32Pump pump;
  auto timer = pump.CreateTimer("dispatched");
  int ticks = 0;
  timer->SetOnTick([&] { ++ticks; });
  bool ran = false;
  AppMessageWindow window([&] { ForeignModalLoop([&] { return ran && ticks >= 2; }, 5000); });
  pump.Post([&] {
    pump.Post([&] { ran = true; });
    timer->SetInterval(20);
    timer->SetEnabled(true);
    PostMessageW(window.handle(), WM_APP, 0, 0);
  });
  pump.Pass();  // runs the callable, then dispatches WM_APP
  EXPECT_TRUE(ran);
  EXPECT_GE(ticks, 2);
  timer->SetEnabled(false);
}

TEST(Win32PumpTest, RunForeignLoopKeepsPostsAndTimersRunningInsideALoopOfAPassesHandler) {
  Win32Pump pump;
  auto timer = pump.CreateTimer("foreign");
  int ticks = 0;
  timer->SetOnTick([&] { ++ticks; });
  bool ran = false;
  pump.Post([&] {
    pump.Post([&] { ran = true; });
    timer->SetInterval(20);
    timer->SetEnabled(true);
    pump.RunForeignLoop([&] { ForeignModalLoop([&] { return ran && ticks >= 2; }, 5000); });
  });
  pump.Pass();
  EXPECT_TRUE(ran);
  EXPECT_GE(ticks, 2);
  timer->SetEnabled(false);
}

// A pass that follows work queued by the pass before it skips asking the events and the
// queue, but never twice in a row: with a callable that queues itself again in every pass,
// a watched event and a window message are still handled.
TEST(Win32PumpTest, EventsAndMessagesAreHandledWhileEveryPassQueuesWorkForTheNext) {
  Win32Pump pump;
  CountingWatch watch(pump);
  ASSERT_NE(watch.event, nullptr);
  int messages = 0;
  AppMessageWindow window([&] { ++messages; });
  std::function<void()> again = [&] { pump.Post(again); };
  pump.Post(again);
  pump.Pass();
  for (int round = 1; round <= 3; ++round) {
    SetEvent(watch.event);
    PostMessageW(window.handle(), WM_APP, 0, 0);
    for (int i = 0; i < 2; ++i) pump.PassWaiting(1000);
    EXPECT_EQ(watch.calls, round);
    EXPECT_EQ(messages, round);
  }
}

}  // namespace
}  // namespace kelvane
