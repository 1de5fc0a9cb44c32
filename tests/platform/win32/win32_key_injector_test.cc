// Planning SendInput input from SendKeys strokes against a given layout, the real injection
// into a window of this test under Wine, and the core's keystrokes to its target window.
#include "platform/win32/win32_key_injector.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/keystrokes.h"
#include "host/sendkeys.h"
#include "host/target_window.h"
#include "platform/sim/sim_platform.h"
#include "platform/win32/win32_window_system.h"
#include "platform/win32/windows_api.h"
#include "program/dispatcher.h"
#include "program/startup.h"
#include "state/kelvane.h"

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

// The characters each window of this thread receives.
std::map<HWND, std::wstring> gTyped;

LRESULT CALLBACK TypingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CHAR) {
    gTyped[window] += static_cast<wchar_t>(wParam);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// A shown top-level window that records what is typed into it; null without a window driver.
HWND TypingWindow(const wchar_t* title) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = TypingProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"KelvaneTypingTest";
  RegisterClassW(&windowClass);  // fails harmlessly once the class is there
  return CreateWindowExW(0, L"KelvaneTypingTest", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10,
                         10, 200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Gives the window the keyboard focus; false when the desktop does not.
bool Focus(HWND window) {
  SetForegroundWindow(window);
  SetFocus(window);
  return GetFocus() == window;
}

// Runs this thread's messages until the window has received `count` characters or 3 s
// passed; what it received.
const std::wstring& TypedInto(HWND window, size_t count) {
  const DWORD start = GetTickCount();
  MSG message;
  while (gTyped[window].size() < count && GetTickCount() - start < 3000) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(5);
  }
  return gTyped[window];
}

TEST(Win32KeyInjectorTest, KeysReachTheFocusedWindowAsTyped) {
  HWND window = TypingWindow(L"Kelvane typing test");
  if (window == nullptr)
    GTEST_SKIP() << "no window driver (Wine without a display): run under Xvfb";
  if (!Focus(window)) {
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
    EXPECT_EQ(TypedInto(window, c.typed.size()), c.typed) << c.keys;
  }
  DestroyWindow(window);
}

// The core's keystrokes over the window functions and SendInput: once the front end's window
// has closed, the window that has the focus receives nothing; a new window with its caption
// is raised and receives them.
TEST(Win32KeyInjectorTest, AClosedTargetLeavesTheFocusedWindowAloneAndARestartedOneGetsTheKeys) {
  HWND target = TypingWindow(L"Car Front End");
  if (target == nullptr)
    GTEST_SKIP() << "no window driver (Wine without a display): run under Xvfb";
  HWND bystander = TypingWindow(L"Terminal");
  ASSERT_NE(bystander, nullptr);
  gTyped.clear();
  SimPlatform sim;
  Win32WindowSystem windows;
  Win32KeyInjector keys;
  Platform seams = sim.Seams();
  Kelvane form(Platform{seams.pump, seams.view, seams.serial, windows, keys, seams.power,
                        seams.profiles, seams.process, seams.programs, seams.media});
  ConnectHandlers(form);
  form.settings.iUrgentRebootId = -1;
  form.settings.iAppForegroundId = -1;
  form.settings.sAppCaption = "Car Front End";
  WaitForAppWindow(form, form.settings.sAppCaption);
  ASSERT_EQ(form.run.hAppWnd, HandleValue(target));
  form.run.bProcessEvents = true;
  form.run.bLogMode = true;
  form.settings.bForceForegroundOnEvent = true;
  IBusMsgDef def;
  def.iId = 4;
  def.sName = "Keys";
  def.sLabel = "keys";
  def.sKeyboardMap = "rm~";
  form.table.IBusMsgs.push_back(def);
  form.table.IdIndex[4] = 0;

  // The front end closes while the terminal has the focus.
  EXPECT_TRUE(windows.WindowExists(HandleValue(target)).value);
  DestroyWindow(target);
  EXPECT_FALSE(windows.WindowExists(HandleValue(target)).value);
  if (!Focus(bystander)) {
    DestroyWindow(bystander);
    GTEST_SKIP() << "this desktop gives the test window no keyboard focus";
  }
  ProcessMsg(form, form.table.IBusMsgs[0]);
  EXPECT_EQ(sim.view.Log()[1], "Keystrokes failed rm~");
  // A key typed straight at the terminal afterwards is the first it receives.
  ASSERT_TRUE(SendKeyString(form.platform.keys, form.platform.decodeConfigText, "z"));
  EXPECT_EQ(TypedInto(bystander, 1), L"z");

  // The front end starts again; the terminal has the focus when the message comes.
  HWND restarted = TypingWindow(L"Car Front End");
  ASSERT_NE(restarted, nullptr);
  ASSERT_TRUE(Focus(bystander));
  sim.view.LogClear();
  ProcessMsg(form, form.table.IBusMsgs[0]);
  EXPECT_EQ(form.run.hAppWnd, HandleValue(restarted));
  EXPECT_EQ(sim.view.Log()[1], "Keystrokes were rm~");
  EXPECT_EQ(TypedInto(restarted, 3), L"rm\r");
  EXPECT_EQ(gTyped[bystander], L"z");
  DestroyWindow(restarted);
  DestroyWindow(bystander);
}

}  // namespace
}  // namespace kelvane
