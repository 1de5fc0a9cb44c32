// The window functions against top-level windows of this test (Wine's window manager, under
// Wine): the shared contract, and what only Win32 has (handle values, the window's thread,
// the calls of the foreground sequence).
#include "platform/win32/win32_window_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/contract/window_system_contract.h"
#include "platform/win32/windows_api.h"

namespace kelvane {
namespace {

class Win32WindowSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    title_ = "Kelvane window test " + std::to_string(GetCurrentProcessId());
    window_ = CreateWindowExA(0, "STATIC", title_.c_str(), WS_OVERLAPPEDWINDOW, 10, 10, 200, 100,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window_ == nullptr) {
      GTEST_SKIP() << "no window driver (Wine without a display): run under Xvfb";
    }
  }
  void TearDown() override {
    if (window_) DestroyWindow(window_);
  }

  std::string title_;
  HWND window_ = nullptr;
  Win32WindowSystem windows_;
};

TEST_F(Win32WindowSystemTest, HandlesRoundTripThroughTheir32BitValue) {
  EXPECT_EQ(WindowOfHandle(HandleValue(window_)), window_);
  EXPECT_EQ(HandleValue(nullptr), 0);
  EXPECT_EQ(WindowOfHandle(0), nullptr);
}

TEST_F(Win32WindowSystemTest, TheWindowsThreadIsThisThread) {
  Win32ForegroundCalls& calls = RealWin32ForegroundCalls();
  const int32_t thread = calls.GetWindowThreadProcessId(HandleValue(window_));
  EXPECT_EQ(static_cast<DWORD>(thread), GetCurrentThreadId());
  // Attaching a thread's input to itself is refused, not an error.
  EXPECT_FALSE(calls.AttachThreadInput(thread, thread, true));
}

TEST_F(Win32WindowSystemTest, MinimisedRestoredAndShown) {
  Win32ForegroundCalls& calls = RealWin32ForegroundCalls();
  ::ShowWindow(window_, SW_SHOWMINIMIZED);
  EXPECT_TRUE(calls.IsIconic(HandleValue(window_)));
  calls.ShowWindow(HandleValue(window_), kSwRestore);
  EXPECT_FALSE(calls.IsIconic(HandleValue(window_)));
  calls.ShowWindow(HandleValue(window_), kSwShow);
  EXPECT_TRUE(IsWindowVisible(window_));
}

TEST_F(Win32WindowSystemTest, WaitingForAWindowChangeIsBounded) {
  const auto start = std::chrono::steady_clock::now();
  windows_.WaitForWindowChange(20);
  windows_.WaitForWindowChange(0);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  EXPECT_GE(took.count(), 15);
  EXPECT_LT(took.count(), 1000);
}

// The shared contract on Wine's desktop, with windows of this test: those the test thread
// makes, and a late one that a thread of its own makes and serves until the subject ends.
class Win32TestWindow : public ContractWindow {
 public:
  explicit Win32TestWindow(HWND window) : window_(window) {}
  ~Win32TestWindow() override { Close(); }
  WindowHandle handle() const override { return HandleValue(window_); }
  void Close() override {
    if (window_ != nullptr) DestroyWindow(window_);
    window_ = nullptr;
  }

 private:
  HWND window_;
};

class Win32Subject : public WindowSystemSubject {
 public:
  static constexpr bool kNamesIgnoreCase = true;
  static constexpr bool kMayRefuseForeground = true;

  ~Win32Subject() override {
    stopLater_ = true;
    if (later_.joinable()) later_.join();
  }
  std::string Unavailable() override {
    HWND probe = Make("Kelvane window probe", "");
    if (probe == nullptr) return "no window driver (Wine without a display): run under Xvfb";
    DestroyWindow(probe);
    return {};
  }
  WindowSystem& windows() override { return windows_; }
  std::unique_ptr<ContractWindow> Open(const std::string& title,
                                       const std::string& windowClass) override {
    HWND window = Make(title, windowClass);
    if (window == nullptr) return nullptr;
    // Shown without being activated: bringing it to the front is the test's.
    ::ShowWindow(window, SW_SHOWNOACTIVATE);
    return std::make_unique<Win32TestWindow>(window);
  }
  bool OpenLater(const std::string& title, int delayMs) override {
    later_ = std::thread([this, title, delayMs] {
      Sleep(static_cast<DWORD>(delayMs));
      HWND window = Make(title, "");
      if (window == nullptr) return;
      ::ShowWindow(window, SW_SHOWNOACTIVATE);
      while (!stopLater_) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        Sleep(10);
      }
      DestroyWindow(window);
    });
    return true;
  }
  // Minimised without being activated: a window already in front would be left alone.
  bool Minimise(const ContractWindow& window) override {
    ::ShowWindow(Hwnd(window.handle()), SW_SHOWMINNOACTIVE);
    return true;
  }
  CallResult<WindowHandle> Foreground() override {
    return CallResult<WindowHandle>::Ok(HandleValue(::GetForegroundWindow()));
  }
  CallResult<bool> Minimised(WindowHandle window) override {
    return CallResult<bool>::Ok(IsIconic(Hwnd(window)) != FALSE);
  }
  bool Viewable(WindowHandle window) override {
    return IsWindowVisible(Hwnd(window)) != FALSE;
  }
  long long NowMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
  }

 private:
  static HWND Hwnd(WindowHandle window) { return static_cast<HWND>(WindowOfHandle(window)); }
  // A top-level window of the class, registered on first use; "STATIC" when none is given.
  static HWND Make(const std::string& title, const std::string& windowClass) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!windowClass.empty()) {
      WNDCLASSA registered{};
      registered.lpfnWndProc = DefWindowProcA;
      registered.hInstance = instance;
      registered.lpszClassName = windowClass.c_str();
      RegisterClassA(&registered);  // fails harmlessly when registered already
    }
    return CreateWindowExA(0, windowClass.empty() ? "STATIC" : windowClass.c_str(), title.c_str(),
                           WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, nullptr, instance,
                           nullptr);
  }

  Win32WindowSystem windows_;
  std::thread later_;
  std::atomic<bool> stopLater_{false};
};

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, WindowSystemContract, Win32Subject);

}  // namespace
}  // namespace kelvane
