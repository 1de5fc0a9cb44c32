// The core's start-up search, raising and a dispatched message's keystrokes over the real
// Wayland parts under sway, also once the target has closed or restarted; and raising a minimised target over the fake toplevel list,
// since sway does not minimise.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fake_toplevel_source.h"
#include "host/keystrokes.h"
#include "host/target_window.h"
#include "platform/sim/sim_platform.h"
#include "platform/wayland/wayland_key_injector.h"
#include "platform/wayland/wayland_window_system.h"
#include "platform/wayland/wlr_toplevel_source.h"
#include "platform/wayland/wlr_virtual_keyboard.h"
#include "program/dispatcher.h"
#include "program/startup.h"
#include "state/kelvane.h"
#include "wayland_test_env.h"

namespace kelvane {
namespace {

constexpr int kTimeoutMs = 5000;

std::unique_ptr<Kelvane> FormOn(SimPlatform& sim, WindowSystem& windows, KeyInjector& keys) {
  Platform seams = sim.Seams();
  auto form = std::make_unique<Kelvane>(Platform{seams.pump, seams.view, seams.serial, windows,
                                                 keys, seams.power, seams.profiles,
                                                 seams.process, seams.programs, seams.media});
  ConnectHandlers(*form);
  form->settings.iUrgentRebootId = -1;
  form->settings.iAppForegroundId = -1;
  return form;
}

// A headless sway with its window system and virtual keyboard, and a form on them whose other
// seams are simulated; skipped where no sway can start.
class TargetWindowWaylandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    sway = test::SwayServer::Start(why);
    if (!sway) GTEST_SKIP() << why;
    windows = std::make_unique<WaylandWindowSystem>(
        std::make_unique<WlrToplevelSource>(sway->Socket()));
    keys = std::make_unique<WaylandKeyInjector>(
        std::make_unique<WlrVirtualKeyboard>(sway->Socket()));
    form = FormOn(sim, *windows, *keys);
  }

  // Defines the message of id 4 (index 0) that types `keyboardMap`, and lets a dispatched
  // message act, log and raise the target first.
  void AddKeysMessage(const std::string& name, const std::string& label,
                      const std::string& keyboardMap) {
    form->run.bProcessEvents = true;
    form->run.bLogMode = true;
    form->settings.bForceForegroundOnEvent = true;
    IBusMsgDef def;
    def.iId = 4;
    def.sName = name;
    def.sLabel = label;
    def.sKeyboardMap = keyboardMap;
    form->table.IBusMsgs.push_back(def);
    form->table.IdIndex[4] = 0;
  }

  std::unique_ptr<test::SwayServer> sway;
  std::unique_ptr<WaylandWindowSystem> windows;
  std::unique_ptr<WaylandKeyInjector> keys;
  SimPlatform sim;
  std::unique_ptr<Kelvane> form;
};

TEST_F(TargetWindowWaylandTest, StartUpSearchRaiseAndKeystrokes) {
  auto target = test::StartTestClient(sway->Socket(), "Car Front End", kTimeoutMs);
  auto other = test::StartTestClient(sway->Socket(), "Something Else", kTimeoutMs);
  ASSERT_TRUE(target && other);
  WaitForAppWindow(*form, "Car Front End");
  ASSERT_NE(form->run.hAppWnd, 0);
  ASSERT_TRUE(other->WaitForLine(ToolProcess::Stream::kOut, "activated",
                                 std::chrono::milliseconds(kTimeoutMs)));

  // A recognised message raises the target, then types into it.
  AddKeysMessage("Next", "next track", "+(ab){ENTER}{F12}");
  ProcessMsg(*form, form->table.IBusMsgs[0]);
  EXPECT_EQ(windows->ForegroundWindow().value, form->run.hAppWnd);
  auto lines = test::LinesUntil(*target, "key F12 -", kTimeoutMs);
  ASSERT_TRUE(lines.has_value());
  // Focused when it opened, left when the other window opened, raised by the message.
  EXPECT_EQ(*lines, (std::vector<std::string>{"activated", "deactivated", "activated",
                                              "key Shift_L -", "key A S", "key B S",
                                              "key Return -"}));
  EXPECT_EQ(sim.view.Log()[1], "Keystrokes were +(ab){ENTER}{F12}");
  EXPECT_TRUE(sim.view.MessageBoxes().empty());
}

// The key lines among a client's lines (it also reports its activation).
std::vector<std::string> KeyLines(const std::vector<std::string>& lines) {
  std::vector<std::string> keys;
  for (const std::string& line : lines) {
    if (line.rfind("key ", 0) == 0) keys.push_back(line);
  }
  return keys;
}

TEST_F(TargetWindowWaylandTest, AClosedTargetLeavesTheFocusedWindowAloneAndARestartedOneGetsTheKeys) {
  auto target = test::StartTestClient(sway->Socket(), "Car Front End", kTimeoutMs);
  auto bystander = test::StartTestClient(sway->Socket(), "Terminal", kTimeoutMs);
  ASSERT_TRUE(target && bystander);
  form->settings.sAppCaption = "Car Front End";
  WaitForAppWindow(*form, form->settings.sAppCaption);
  ASSERT_NE(form->run.hAppWnd, 0);
  const WindowHandle oldWindow = form->run.hAppWnd;
  ASSERT_TRUE(bystander->WaitForLine(ToolProcess::Stream::kOut, "activated",
                                     std::chrono::milliseconds(kTimeoutMs)));
  AddKeysMessage("Keys", "keys", "rm~");

  // The front end closes while the terminal has the focus.
  target.reset();
  const long long deadline = test::NowMs() + kTimeoutMs;
  while (windows->WindowExists(oldWindow).value && test::NowMs() < deadline) {
    windows->WaitForWindowChange(50);
  }
  ASSERT_FALSE(windows->WindowExists(oldWindow).value);
  ProcessMsg(*form, form->table.IBusMsgs[0]);
  EXPECT_EQ(sim.view.Log()[1], "Keystrokes failed rm~");
  // A key typed straight at the terminal afterwards is the first it receives.
  ASSERT_TRUE(SendKeyString(form->platform.keys, form->platform.decodeConfigText, "{F12}"));
  auto bystanderLines = test::LinesUntil(*bystander, "key F12 -", kTimeoutMs);
  ASSERT_TRUE(bystanderLines.has_value());
  EXPECT_EQ(KeyLines(*bystanderLines), std::vector<std::string>{});

  // The front end starts again; the terminal is given the focus back before the message.
  auto restarted = test::StartTestClient(sway->Socket(), "Car Front End", kTimeoutMs);
  ASSERT_TRUE(restarted);
  ASSERT_TRUE(restarted->WaitForLine(ToolProcess::Stream::kOut, "activated",
                                     std::chrono::milliseconds(kTimeoutMs)));
  CallResult<WindowHandle> terminal = windows->FindWindowByTitle("Terminal");
  ASSERT_TRUE(windows->BringToFront(terminal.value).value);
  sim.view.LogClear();
  form->table.IBusMsgs[0].sKeyboardMap = "rm~{F12}";
  ProcessMsg(*form, form->table.IBusMsgs[0]);
  EXPECT_NE(form->run.hAppWnd, oldWindow);
  EXPECT_EQ(form->run.hAppWnd, windows->FindWindowByTitle("Car Front End").value);
  EXPECT_EQ(sim.view.Log()[1], "Keystrokes were rm~{F12}");
  auto lines = test::LinesUntil(*restarted, "key F12 -", kTimeoutMs);
  ASSERT_TRUE(lines.has_value());
  EXPECT_EQ(KeyLines(*lines), (std::vector<std::string>{"key r -", "key m -", "key Return -"}));
}

// The player is found by its app_id among two windows of one title, and raised for its keys;
// the other window, which has the focus, gets none.
TEST_F(TargetWindowWaylandTest, ThePlayerIsFoundByItsAppId) {
  auto player = test::StartTestClient(sway->Socket(), "Track 1", kTimeoutMs, false, "player");
  auto navit = test::StartTestClient(sway->Socket(), "Track 1", kTimeoutMs, false, "navit");
  ASSERT_TRUE(player && navit);
  ASSERT_TRUE(navit->WaitForLine(ToolProcess::Stream::kOut, "activated",
                                 std::chrono::milliseconds(kTimeoutMs)));
  form->settings.sAppClass = "player";
  WaitForAppWindow(*form, form->settings.sAppCaption);
  ASSERT_NE(form->run.hAppWnd, 0);
  EXPECT_NE(form->run.hAppWnd, windows->ForegroundWindow().value);  // navit has the focus
  AddKeysMessage("Next", "", "n{F12}");
  ProcessMsg(*form, form->table.IBusMsgs[0]);
  EXPECT_EQ(windows->ForegroundWindow().value, form->run.hAppWnd);
  EXPECT_EQ(sim.view.Log()[1], "Keystrokes were n{F12}");
  auto lines = test::LinesUntil(*player, "key F12 -", kTimeoutMs);
  ASSERT_TRUE(lines.has_value());
  EXPECT_EQ(KeyLines(*lines), std::vector<std::string>{"key n -"});
  // A key typed straight at the other window afterwards is the first it receives.
  ASSERT_TRUE(windows->BringToFront(windows->FindWindowOfClass("navit", "").value).value);
  ASSERT_TRUE(SendKeyString(form->platform.keys, form->platform.decodeConfigText, "{F12}"));
  auto navitLines = test::LinesUntil(*navit, "key F12 -", kTimeoutMs);
  ASSERT_TRUE(navitLines.has_value());
  EXPECT_EQ(KeyLines(*navitLines), std::vector<std::string>{});
}

TEST(TargetWindowWaylandFakeTest, AMinimisedTargetIsActivatedAndRestored) {
  auto source = std::make_unique<test::FakeToplevelSource>();
  test::FakeToplevelSource* list = source.get();
  list->Add({7, "Car Front End", "car", false, true});
  list->Add({8, "Something Else", "other", true, false});
  WaylandWindowSystem windows(std::move(source));
  SimPlatform sim;
  auto form = FormOn(sim, windows, sim.keys);

  EXPECT_TRUE(ForceForegroundWindow(form->platform, 7));
  EXPECT_EQ(list->Requests(), (std::vector<std::string>{"activate 7", "unminimize 7"}));
  EXPECT_FALSE(windows.IsMinimised(7).value);
  EXPECT_EQ(windows.ForegroundWindow().value, 7);
}

}  // namespace
}  // namespace kelvane
