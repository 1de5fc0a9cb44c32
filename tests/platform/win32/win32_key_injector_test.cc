// Planning SendInput input from SendKeys strokes against a given layout, and the real
// injection into a window of this test under Wine.
#include "platform/win32/win32_key_injector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/sendkeys.h"
#include "platform/win32/windows_api.h"

namespace kelvane {
namespace {

// A US layout in miniature: letters and digits on their keys, capitals and a few symbols
// with Shift, '@' behind AltGr (Ctrl+Alt) as on a German layout, nothing for the rest.
int16_t FakeScan(char16_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<int16_t>('A' + (c - 'a'));
  if (c >= 'A' && c <= 'Z') return static_cast<int16_t>(0x100 | c);
  if (c >= '0' && c <= '9') return static_cast<int16_t>(c);
  if (c == '+') return static_cast<int16_t>(0x100 | VK_OEM_PLUS);
  if (c == '@') return static_cast<int16_t>(0x600 | 'Q');
  return -1;
}

std::vector<Win32KeyInput> Plan(const std::string& keys) {
  auto strokes = ParseSendKeys(keys);
  EXPECT_TRUE(strokes.has_value()) << keys;
  std::vector<Win32KeyInput> plan;
  std::string error;
  EXPECT_TRUE(PlanWin32Input(strokes.value_or(std::vector<KeyStroke>{}), FakeScan, &plan, &error))
      << error;
  return plan;
}

Win32KeyInput Down(uint16_t vk, bool extended = false) { return {vk, 0, false, extended}; }
Win32KeyInput Up(uint16_t vk, bool extended = false) { return {vk, 0, true, extended}; }
Win32KeyInput UniDown(uint16_t unit) { return {0, unit, false, false}; }
Win32KeyInput UniUp(uint16_t unit) { return {0, unit, true, false}; }

TEST(Win32KeyPlanTest, CharactersOnTheirKeysWithShiftAddedWhereNeeded) {
  EXPECT_EQ(Plan("aB"), (std::vector<Win32KeyInput>{Down('A'), Up('A'), Down(VK_SHIFT), Down('B'),
                                                    Up('B'), Up(VK_SHIFT)}));
}

TEST(Win32KeyPlanTest, HeldModifiersActOnKeysSoCtrlCIsAShortcut) {
  EXPECT_EQ(Plan("^c"),
            (std::vector<Win32KeyInput>{Down(VK_CONTROL), Down('C'), Up('C'), Up(VK_CONTROL)}));
  // Shift already held: not pressed again for a capital.
  EXPECT_EQ(Plan("+(aB)"), (std::vector<Win32KeyInput>{Down(VK_SHIFT), Down('A'), Up('A'),
                                                       Down('B'), Up('B'), Up(VK_SHIFT)}));
}

TEST(Win32KeyPlanTest, NamedKeysWithTheExtendedFlagAndRepeats) {
  EXPECT_EQ(Plan("{LEFT 2}~{F5}{TAB}"),
            (std::vector<Win32KeyInput>{Down(VK_LEFT, true), Up(VK_LEFT, true), Down(VK_LEFT, true),
                                        Up(VK_LEFT, true), Down(VK_RETURN), Up(VK_RETURN),
                                        Down(VK_F5), Up(VK_F5), Down(VK_TAB), Up(VK_TAB)}));
  EXPECT_EQ(Plan("%{F4}"),
            (std::vector<Win32KeyInput>{Down(VK_MENU), Down(VK_F4), Up(VK_F4), Up(VK_MENU)}));
}

TEST(Win32KeyPlanTest, CharactersTheLayoutLacksOrHidesBehindAltGrAreTypedAsUnicode) {
  EXPECT_EQ(Plan("\xC3\xA9@"),
            (std::vector<Win32KeyInput>{UniDown(0xE9), UniUp(0xE9), UniDown('@'), UniUp('@')}));
  // Beyond the Basic Multilingual Plane: both surrogates down, then both up.
  EXPECT_EQ(Plan("\xF0\x9F\x98\x80"), (std::vector<Win32KeyInput>{UniDown(0xD83D), UniDown(0xDE00),
                                                                  UniUp(0xD83D), UniUp(0xDE00)}));
  EXPECT_EQ(Plan("{+}"), (std::vector<Win32KeyInput>{Down(VK_SHIFT), Down(VK_OEM_PLUS),
                                                     Up(VK_OEM_PLUS), Up(VK_SHIFT)}));
}

TEST(Win32KeyPlanTest, EveryNamedKeyHasAVirtualKey) {
  for (int k = static_cast<int>(NamedKey::Shift); k <= static_cast<int>(NamedKey::Help); ++k) {
    bool extended = false;
    EXPECT_NE(VirtualKeyOf(static_cast<NamedKey>(k), &extended), 0) << k;
  }
  bool extended = false;
  EXPECT_EQ(VirtualKeyOf(NamedKey::PageDown, &extended), VK_NEXT);
  EXPECT_TRUE(extended);
  EXPECT_EQ(VirtualKeyOf(NamedKey::Backspace, &extended), VK_BACK);
  EXPECT_FALSE(extended);
}

TEST(Win32KeyPlanTest, KeysStillHeldAreLetGoAndABadCharacterIsRefused) {
  std::vector<KeyStroke> strokes(2);
  strokes[0].action = KeyStroke::Action::Press;
  strokes[0].key = NamedKey::Shift;
  strokes[1].action = KeyStroke::Action::Press;
  strokes[1].key = NamedKey::Control;
  std::vector<Win32KeyInput> plan;
  std::string error;
  ASSERT_TRUE(PlanWin32Input(strokes, FakeScan, &plan, &error));
  EXPECT_EQ(plan, (std::vector<Win32KeyInput>{Down(VK_SHIFT), Down(VK_CONTROL), Up(VK_CONTROL),
                                              Up(VK_SHIFT)}));
  KeyStroke bad;
  bad.isCharacter = true;
  bad.character = 0xD800;
  EXPECT_FALSE(PlanWin32Input({bad}, FakeScan, &plan, &error));
  EXPECT_FALSE(error.empty());
}

// The characters a window of this thread receives.
std::wstring gTyped;

LRESULT CALLBACK TypingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CHAR) {
    gTyped += static_cast<wchar_t>(wParam);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(Win32KeyInjectorTest, KeysReachTheFocusedWindowAsTyped) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = TypingProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"KelvaneTypingTest";
  RegisterClassW(&windowClass);
  HWND window = CreateWindowExW(0, L"KelvaneTypingTest", L"Kelvane typing test",
                                WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr)
    GTEST_SKIP() << "no window driver (Wine without a display): run under Xvfb";
  SetForegroundWindow(window);
  SetFocus(window);
  if (GetFocus() != window) {
    DestroyWindow(window);
    GTEST_SKIP() << "this desktop gives the test window no keyboard focus";
  }
  // Plain keys, a shifted group, Ctrl with a letter (the control character), Enter, Latin-1
  // and BMP characters, and one beyond the BMP (a surrogate pair).
  const struct {
    const char* keys;
    std::wstring typed;
  } cases[] = {
      {"ab+c1~", L"abC1\r"},
      {"+(ab)^a{ENTER}\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       std::wstring(L"AB\x01\r\x00E9\x20AC") + L"\xD83D\xDE00"},
  };
  Win32KeyInjector injector;
  for (const auto& c : cases) {
    gTyped.clear();
    auto strokes = ParseSendKeys(c.keys);
    ASSERT_TRUE(strokes);
    ASSERT_TRUE(injector.Send(*strokes)) << injector.LastError();
    const DWORD start = GetTickCount();
    MSG message;
    while (gTyped.size() < c.typed.size() && GetTickCount() - start < 3000) {
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      Sleep(5);
    }
    EXPECT_EQ(gTyped, c.typed) << c.keys;
  }
  DestroyWindow(window);
}

}  // namespace
}  // namespace kelvane
