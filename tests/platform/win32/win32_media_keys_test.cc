// The media keys, typed through SendInput into a window of this test that has the focus
// (under Wine no media session takes them first).
#include "platform/win32/win32_media_keys.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/windows_api.h"

namespace kelvane {
namespace {

struct KeyDown {
  WPARAM key;
  bool extended;
};
std::vector<KeyDown> gKeysDown;

LRESULT CALLBACK MediaKeyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN) {
    gKeysDown.push_back({wParam, (HIWORD(lParam) & KF_EXTENDED) != 0});
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Runs this thread's messages until a key went down or 3 s passed.
void WaitForKeyDown() {
  const DWORD start = GetTickCount();
  MSG message;
  while (gKeysDown.empty() && GetTickCount() - start < 3000) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(5);
  }
}

TEST(Win32MediaKeysTest, TheKeysArriveInTheFocusedWindow) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = MediaKeyProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"KelvaneMediaKeyTest";
  RegisterClassW(&windowClass);
  HWND window = CreateWindowExW(0, L"KelvaneMediaKeyTest", L"Kelvane media key test",
                                WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) GTEST_SKIP() << "no window driver (Wine without a display): run under Xvfb";
  SetForegroundWindow(window);
  SetFocus(window);
  if (GetFocus() != window) {
    DestroyWindow(window);
    GTEST_SKIP() << "this desktop gives the test window no keyboard focus";
  }
  const struct {
    MediaCommand command;
    WPARAM key;
  } cases[] = {
      {MediaCommand::PlayPause, VK_MEDIA_PLAY_PAUSE}, {MediaCommand::Stop, VK_MEDIA_STOP},
      {MediaCommand::Next, VK_MEDIA_NEXT_TRACK},      {MediaCommand::Previous, VK_MEDIA_PREV_TRACK},
      {MediaCommand::VolumeUp, VK_VOLUME_UP},         {MediaCommand::VolumeDown, VK_VOLUME_DOWN},
  };
  Win32MediaKeys media;
  for (const auto& c : cases) {
    gKeysDown.clear();
    const MediaOutcome outcome = media.Send(c.command, "");
    EXPECT_EQ(outcome.failure, "");
    EXPECT_EQ(outcome.player, "media keys");
    WaitForKeyDown();
    ASSERT_EQ(gKeysDown.size(), 1u) << c.key;
    EXPECT_EQ(gKeysDown[0].key, c.key);
    EXPECT_TRUE(gKeysDown[0].extended);
  }
  DestroyWindow(window);
}

// Windows has one key for both: toggling could start what was meant to stop.
TEST(Win32MediaKeysTest, PlayAndPauseHaveNoKeyOfTheirOwn) {
  Win32MediaKeys media;
  for (MediaCommand command : {MediaCommand::Play, MediaCommand::Pause}) {
    EXPECT_EQ(MediaVirtualKey(command), 0);
    EXPECT_EQ(media.Send(command, "").failure, "no key of its own on Windows: use PlayPause");
  }
}

}  // namespace
}  // namespace kelvane
