// The window functions against a top-level window of this test (Wine's window manager, under
// Wine).
#include "platform/win32/win32_window_system.h"

#include <gtest/gtest.h>

#include <chrono>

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

TEST_F(Win32WindowSystemTest, AWindowIsFoundByItsExactTitleOnly) {
  auto found = windows_.FindWindowByTitle(title_);
  ASSERT_FALSE(found.failed);
  EXPECT_EQ(found.value, HandleValue(window_));
  EXPECT_EQ(windows_.FindWindowByTitle(title_ + " ").value, 0);
  EXPECT_EQ(windows_.FindWindowByTitle("Kelvane window test").value, 0);
}

// A second window with the same title but a class of its own: the class tells them apart,
// and finds a window whatever its title.
TEST_F(Win32WindowSystemTest, AWindowIsFoundByItsClass) {
  const std::string className = "KelvanePlayer" + std::to_string(GetCurrentProcessId());
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = className.c_str();
  ASSERT_NE(RegisterClassA(&windowClass), 0);
  HWND player = CreateWindowExA(0, className.c_str(), title_.c_str(), WS_OVERLAPPEDWINDOW, 20, 20,
                                200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(player, nullptr);

  const struct {
    std::string windowClass;
    std::string title;
    HWND found;
  } cases[] = {
      {className, title_, player},   {className, "", player},
      {"STATIC", title_, window_},   {className, title_ + " ", nullptr},
      {"KelvanePlayer", "", nullptr},
  };
  for (const auto& c : cases) {
    auto found = windows_.FindWindowOfClass(c.windowClass, c.title);
    ASSERT_FALSE(found.failed);
    EXPECT_EQ(found.value, HandleValue(c.found)) << c.windowClass << " / " << c.title;
  }
  DestroyWindow(player);
  UnregisterClassA(className.c_str(), GetModuleHandleW(nullptr));
}

TEST_F(Win32WindowSystemTest, HandlesRoundTripThroughTheir32BitValue) {
  EXPECT_EQ(WindowOfHandle(HandleValue(window_)), window_);
  EXPECT_EQ(HandleValue(nullptr), 0);
  EXPECT_EQ(WindowOfHandle(0), nullptr);
}

TEST_F(Win32WindowSystemTest, TheForegroundWindowIsTheOneBroughtForward) {
  ::ShowWindow(window_, SW_SHOW);
  auto raised = windows_.BringToFront(HandleValue(window_));
  ASSERT_FALSE(raised.failed);
  if (!raised.value) GTEST_SKIP() << "this desktop refuses the foreground to the test";
  EXPECT_EQ(HandleValue(::GetForegroundWindow()), HandleValue(window_));
  EXPECT_FALSE(windows_.BringToFront(0).value);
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

TEST_F(Win32WindowSystemTest, AMinimisedWindowIsRestoredAndBroughtToTheFront) {
  // Minimised without being activated: a window already in front would be left alone.
  ::ShowWindow(window_, SW_SHOWMINNOACTIVE);
  ASSERT_TRUE(IsIconic(window_));
  if (::GetForegroundWindow() == window_) GTEST_SKIP() << "the minimised window was activated";
  auto raised = windows_.BringToFront(HandleValue(window_));
  ASSERT_FALSE(raised.failed);
  EXPECT_FALSE(IsIconic(window_));
  EXPECT_TRUE(IsWindowVisible(window_));
  if (!raised.value) GTEST_SKIP() << "this desktop refuses the foreground to the test";
  EXPECT_EQ(HandleValue(::GetForegroundWindow()), HandleValue(window_));
  EXPECT_TRUE(windows_.BringToFront(HandleValue(window_)).value) << "already in front";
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

}  // namespace
}  // namespace kelvane
