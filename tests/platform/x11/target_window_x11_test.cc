// The core's target-window operations and a dispatched message's keystrokes on a real X
// server, with and without a window manager: the search of start-up finds the front end's
// window (also one that appears after the search began), raising it makes it the active
// window, and the keystrokes of a recognised message arrive at it; once it has closed they
// reach no other window, and a new window with its caption gets them.
#include <gtest/gtest.h>

#include <memory>

#include "host/keystrokes.h"
#include "host/target_window.h"
#include "program/dispatcher.h"
#include "program/startup.h"
#include "platform/sim/sim_platform.h"
#include "platform/x11/x11_key_injector.h"
#include "platform/x11/x11_window_system.h"
#include "state/kelvane.h"
#include "x11_test_env.h"

namespace kelvane {
namespace {

constexpr int kTimeoutMs = 5000;

class TargetWindowX11Test : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    std::string why;
    server_ = test::XServer::Start(GetParam(), why);
    if (!server_) GTEST_SKIP() << why;
    windows_ = std::make_unique<X11WindowSystem>(server_->Name());
    keys_ = std::make_unique<X11KeyInjector>(server_->Name());
    Platform seams = sim_.Seams();
    form_ = std::make_unique<Kelvane>(
        Platform{seams.pump, seams.view, seams.serial, *windows_, *keys_, seams.power,
                 seams.profiles, seams.process, seams.programs, seams.media});
    ConnectHandlers(*form_);
    form_->settings.iUrgentRebootId = -1;
    form_->settings.iAppForegroundId = -1;
  }

  // Adds a definition with `keys` that the dispatcher acts on (processing on, logging on,
  // the target raised before the keys), at position 0 with the id value 4.
  IBusMsgDef& AddKeysDefinition(const std::string& name, const std::string& keys) {
    form_->run.bProcessEvents = true;
    form_->run.bLogMode = true;
    form_->settings.bForceForegroundOnEvent = true;
    IBusMsgDef def;
    def.iId = 4;
    def.sName = name;
    def.sLabel = name;
    def.sKeyboardMap = keys;
    form_->table.IBusMsgs.push_back(def);
    form_->table.IdIndex[4] = 0;
    return form_->table.IBusMsgs[0];
  }

  SimPlatform sim_;
  std::unique_ptr<test::XServer> server_;
  std::unique_ptr<X11WindowSystem> windows_;
  std::unique_ptr<X11KeyInjector> keys_;
  std::unique_ptr<Kelvane> form_;
};

TEST_P(TargetWindowX11Test, StartUpSearchRaiseAndKeystrokes) {
  // The front end opens its window 700 ms after the search began; another window takes
  // the foreground meanwhile.
  auto target = test::TestClient::Start(server_->Name(), {"Car Front End", 700, false});
  auto other = test::TestClient::Start(server_->Name(), {"Something Else", 0, false});
  ASSERT_TRUE(target && other);
  long otherWindow = other->WaitReady(kTimeoutMs);
  ASSERT_NE(otherWindow, 0);

  int64_t started = test::NowMs();
  WaitForAppWindow(*form_, "Car Front End");
  int64_t waited = test::NowMs() - started;
  long targetWindow = target->WaitReady(kTimeoutMs);
  EXPECT_EQ(form_->run.hAppWnd, targetWindow);
  EXPECT_GE(waited, 500);
  EXPECT_LT(waited, 3000);

  ASSERT_TRUE(test::ActivateAndSettle(*windows_, static_cast<WindowHandle>(otherWindow)));
  EXPECT_TRUE(ForceForegroundWindow(form_->platform, form_->run.hAppWnd));
  EXPECT_EQ(test::SettledForeground(*windows_, 100, kTimeoutMs), form_->run.hAppWnd);
  EXPECT_TRUE(sim_.view.MessageBoxes().empty());

  // A recognised message with keystrokes, the target raised before them.
  ASSERT_TRUE(test::ActivateAndSettle(*windows_, static_cast<WindowHandle>(otherWindow)));
  form_->run.bProcessEvents = true;
  form_->run.bLogMode = true;
  form_->settings.bForceForegroundOnEvent = true;
  IBusMsgDef def;
  def.iId = 4;
  def.sName = "Next";
  def.sLabel = "next track";
  def.sKeyboardMap = "+(ab){ENTER}{F12}";
  form_->table.IBusMsgs.push_back(def);
  form_->table.IdIndex[4] = 0;
  ProcessMsg(*form_, form_->table.IBusMsgs[0]);
  auto lines = target->LinesUntil("key F12 -", kTimeoutMs);
  ASSERT_TRUE(lines.has_value());
  EXPECT_EQ(*lines, (std::vector<std::string>{"key Shift_L -", "key A S", "key B S", "key Return -"}));
  EXPECT_EQ(sim_.view.Log()[1], "Keystrokes were +(ab){ENTER}{F12}");
}

TEST_P(TargetWindowX11Test, AClosedTargetLeavesTheFocusedWindowAloneAndARestartedOneGetsTheKeys) {
  auto target = test::TestClient::Start(server_->Name(), {"Car Front End", 0, false});
  auto bystander = test::TestClient::Start(server_->Name(), {"Terminal", 0, false});
  ASSERT_TRUE(target && bystander);
  ASSERT_NE(target->WaitReady(kTimeoutMs), 0);
  long bystanderWindow = bystander->WaitReady(kTimeoutMs);
  ASSERT_NE(bystanderWindow, 0);
  form_->settings.sAppCaption = "Car Front End";
  WaitForAppWindow(*form_, form_->settings.sAppCaption);
  ASSERT_NE(form_->run.hAppWnd, 0);
  AddKeysDefinition("Keys", "rm~");

  // The front end closes; the terminal has the focus when the message comes.
  const WindowHandle oldWindow = form_->run.hAppWnd;
  EXPECT_TRUE(windows_->WindowExists(oldWindow).value);
  target->Stop();
  const long long deadline = test::NowMs() + kTimeoutMs;
  while (windows_->WindowExists(oldWindow).value && test::NowMs() < deadline) {
    windows_->WaitForWindowChange(50);
  }
  ASSERT_FALSE(windows_->WindowExists(oldWindow).value);
  ASSERT_TRUE(test::ActivateAndSettle(*windows_, static_cast<WindowHandle>(bystanderWindow)));
  ProcessMsg(*form_, form_->table.IBusMsgs[0]);
  EXPECT_EQ(sim_.view.Log()[1], "Keystrokes failed rm~");
  // A key typed straight at the terminal afterwards is the first it receives.
  ASSERT_TRUE(SendKeyString(form_->platform.keys, form_->platform.decodeConfigText, "{F12}"));
  EXPECT_EQ(bystander->LinesUntil("key F12 -", kTimeoutMs), std::vector<std::string>{});

  // The front end starts again: a new window with the same caption gets the keys.
  auto restarted = test::TestClient::Start(server_->Name(), {"Car Front End", 0, false});
  ASSERT_TRUE(restarted);
  long restartedWindow = restarted->WaitReady(kTimeoutMs);
  ASSERT_NE(restartedWindow, 0);
  ASSERT_TRUE(test::ActivateAndSettle(*windows_, static_cast<WindowHandle>(bystanderWindow)));
  sim_.view.LogClear();
  form_->table.IBusMsgs[0].sKeyboardMap = "rm~{F12}";
  ProcessMsg(*form_, form_->table.IBusMsgs[0]);
  EXPECT_EQ(form_->run.hAppWnd, restartedWindow);
  EXPECT_EQ(sim_.view.Log()[1], "Keystrokes were rm~{F12}");
  EXPECT_EQ(restarted->LinesUntil("key F12 -", kTimeoutMs),
            (std::vector<std::string>{"key r -", "key m -", "key Return -"}));
}

// The player is found by its class among two windows of one caption, at start-up and again
// after it restarted with the next track's title; the other window never gets a key.
TEST_P(TargetWindowX11Test, ThePlayerIsFoundByItsClassThroughEveryLookup) {
  auto navit = test::TestClient::Start(server_->Name(), {"Track 1", 0, false, "navit"});
  auto player = test::TestClient::Start(server_->Name(), {"Track 1", 300, false, "player"});
  ASSERT_TRUE(navit && player);
  long navitWindow = navit->WaitReady(kTimeoutMs);
  ASSERT_NE(navitWindow, 0);
  form_->settings.sAppClass = "player";
  WaitForAppWindow(*form_, form_->settings.sAppCaption);
  EXPECT_EQ(form_->run.hAppWnd, player->WaitReady(kTimeoutMs));
  AddKeysDefinition("Next", "n{F12}");
  ASSERT_TRUE(test::ActivateAndSettle(*windows_, static_cast<WindowHandle>(navitWindow)));
  ProcessMsg(*form_, form_->table.IBusMsgs[0]);
  EXPECT_EQ(player->LinesUntil("key F12 -", kTimeoutMs), std::vector<std::string>{"key n -"});

  // The player restarts, titled with the next track.
  const WindowHandle oldWindow = form_->run.hAppWnd;
  player->Stop();
  const long long deadline = test::NowMs() + kTimeoutMs;
  while (windows_->WindowExists(oldWindow).value && test::NowMs() < deadline) {
    windows_->WaitForWindowChange(50);
  }
  auto restarted = test::TestClient::Start(server_->Name(), {"Track 2", 0, false, "player"});
  ASSERT_TRUE(restarted);
  long restartedWindow = restarted->WaitReady(kTimeoutMs);
  ASSERT_TRUE(test::ActivateAndSettle(*windows_, static_cast<WindowHandle>(navitWindow)));
  sim_.view.LogClear();
  ProcessMsg(*form_, form_->table.IBusMsgs[0]);
  EXPECT_EQ(form_->run.hAppWnd, restartedWindow);
  EXPECT_EQ(sim_.view.Log()[1], "Keystrokes were n{F12}");
  EXPECT_EQ(restarted->LinesUntil("key F12 -", kTimeoutMs), std::vector<std::string>{"key n -"});
  // The window of the same first caption and another class got nothing: a key typed straight
  // at it is the first it receives.
  ASSERT_TRUE(test::ActivateAndSettle(*windows_, static_cast<WindowHandle>(navitWindow)));
  ASSERT_TRUE(SendKeyString(form_->platform.keys, form_->platform.decodeConfigText, "{F12}"));
  EXPECT_EQ(navit->LinesUntil("key F12 -", kTimeoutMs), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Servers, TargetWindowX11Test, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "WithOpenbox" : "WithoutWindowManager");
                         });

}  // namespace
}  // namespace kelvane
