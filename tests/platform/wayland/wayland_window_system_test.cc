// The Wayland window system: against a real headless sway with two test clients (finding by
// title, the foreground window, activation as the clients see it, a window that closes, the
// wait for a new window), and over a fake toplevel list for what sway does not do (minimising)
// and for failures.
#include "platform/wayland/wayland_window_system.h"

#include <gtest/gtest.h>

#include <memory>

#include "fake_toplevel_source.h"
#include "platform/wayland/wayland_errors.h"
#include "platform/wayland/wayland_probe.h"
#include "platform/wayland/wlr_toplevel_source.h"
#include "wayland_test_env.h"

namespace kelvane {
namespace {

constexpr int kTimeoutMs = 5000;
const std::string kFirst = "Kelvane Wayland First";
const std::string kSecond = "Kelvane Wayland Second \xC3\xA9";  // UTF-8

class WaylandWindowSystemTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    sway_ = test::SwayServer::Start(why);
    if (!sway_) GTEST_SKIP() << why;
    windows_ = std::make_unique<WaylandWindowSystem>(
        std::make_unique<WlrToplevelSource>(sway_->Socket()));
  }

  // Waits until FindWindowByTitle gives a window for the title; 0 on timeout.
  WindowHandle WaitForWindow(const std::string& title) {
    long long deadline = test::NowMs() + kTimeoutMs;
    while (test::NowMs() < deadline) {
      auto found = windows_->FindWindowByTitle(title);
      EXPECT_FALSE(found.failed) << found.error.description;
      if (found.value != 0) return found.value;
      windows_->WaitForWindowChange(50);
    }
    return 0;
  }

  std::unique_ptr<test::SwayServer> sway_;
  std::unique_ptr<WaylandWindowSystem> windows_;
};

// Two windows with one title, told apart by their app_id; the class alone finds a window
// whatever its title.
TEST_F(WaylandWindowSystemTest, FindsByAppId) {
  auto navit = test::StartTestClient(sway_->Socket(), kFirst, kTimeoutMs, false, "navit");
  ASSERT_TRUE(navit);
  auto player = test::StartTestClient(sway_->Socket(), kFirst, kTimeoutMs, false, "player");
  ASSERT_TRUE(player);
  ASSERT_NE(WaitForWindow(kFirst), 0);
  WindowHandle navitWindow = 0;
  WindowHandle playerWindow = 0;
  const long long deadline = test::NowMs() + kTimeoutMs;
  while ((navitWindow == 0 || playerWindow == 0) && test::NowMs() < deadline) {
    navitWindow = windows_->FindWindowOfClass("navit", kFirst).value;
    playerWindow = windows_->FindWindowOfClass("player", "").value;
    if (navitWindow == 0 || playerWindow == 0) windows_->WaitForWindowChange(50);
  }
  ASSERT_NE(navitWindow, 0);
  ASSERT_NE(playerWindow, 0);
  EXPECT_NE(navitWindow, playerWindow);
  EXPECT_EQ(windows_->FindWindowOfClass("player", kFirst).value, playerWindow);
  EXPECT_EQ(windows_->FindWindowOfClass("navit", "").value, navitWindow);
  EXPECT_EQ(windows_->FindWindowOfClass("player", kSecond).value, 0);
  EXPECT_EQ(windows_->FindWindowOfClass("Player", "").value, 0);
  EXPECT_EQ(windows_->FindWindowOfClass("play", "").value, 0);
}

TEST_F(WaylandWindowSystemTest, FindsByExactTitleAndActivates) {
  auto first = test::StartTestClient(sway_->Socket(), kFirst, kTimeoutMs);
  ASSERT_TRUE(first);
  auto second = test::StartTestClient(sway_->Socket(), kSecond, kTimeoutMs);
  ASSERT_TRUE(second);

  WindowHandle firstWindow = WaitForWindow(kFirst);
  WindowHandle secondWindow = WaitForWindow(kSecond);
  ASSERT_NE(firstWindow, 0);
  ASSERT_NE(secondWindow, 0);
  EXPECT_NE(firstWindow, secondWindow);
  // The same title in Latin-1 is the same title; a part of it is not.
  EXPECT_EQ(windows_->FindWindowByTitle("Kelvane Wayland Second \xE9").value, secondWindow);
  EXPECT_EQ(windows_->FindWindowByTitle("Kelvane Wayland").value, 0);
  EXPECT_EQ(windows_->FindWindowByTitle(kFirst + " ").value, 0);

  // sway focuses a new window: the second one is in front, the first saw it go.
  ASSERT_TRUE(second->WaitForLine(ToolProcess::Stream::kOut, "activated", std::chrono::milliseconds(kTimeoutMs)));
  EXPECT_EQ(windows_->ForegroundWindow().value, secondWindow);

  auto raised = windows_->BringToFront(firstWindow);
  ASSERT_FALSE(raised.failed) << raised.error.description;
  EXPECT_TRUE(raised.value);
  EXPECT_EQ(windows_->ForegroundWindow().value, firstWindow);
  EXPECT_TRUE(first->WaitForLine(ToolProcess::Stream::kOut, "activated", std::chrono::milliseconds(kTimeoutMs)));
  EXPECT_TRUE(second->WaitForLine(ToolProcess::Stream::kOut, "deactivated", std::chrono::milliseconds(kTimeoutMs)));
  EXPECT_FALSE(windows_->IsMinimised(firstWindow).value);
  EXPECT_TRUE(windows_->BringToFront(firstWindow).value) << "already in front";

  // A window that closed is gone: not found, not raised, not shown.
  second->CloseInput();
  ASSERT_TRUE(second->Wait(std::chrono::milliseconds(kTimeoutMs)).has_value());
  long long deadline = test::NowMs() + kTimeoutMs;
  while (windows_->FindWindowByTitle(kSecond).value != 0 && test::NowMs() < deadline) {
    windows_->WaitForWindowChange(50);
  }
  EXPECT_EQ(windows_->FindWindowByTitle(kSecond).value, 0);
  EXPECT_FALSE(windows_->BringToFront(secondWindow).value);
  auto front = windows_->ForegroundWindow();
  ASSERT_FALSE(front.failed);
  EXPECT_EQ(windows_->BringToFront(0).value, front.value == 0) << "0 is in front only when none is";
}

TEST_F(WaylandWindowSystemTest, WaitForWindowChangeWakesWhenAWindowOpens) {
  EXPECT_EQ(windows_->FindWindowByTitle(kFirst).value, 0);
  long long started = test::NowMs();
  windows_->WaitForWindowChange(200);  // nothing happens: the whole wait
  EXPECT_GE(test::NowMs() - started, 150);

  auto first = test::StartTestClient(sway_->Socket(), kFirst, kTimeoutMs);
  ASSERT_TRUE(first);
  started = test::NowMs();
  WindowHandle found = 0;
  while (found == 0 && test::NowMs() - started < kTimeoutMs) {
    windows_->WaitForWindowChange(3000);
    found = windows_->FindWindowByTitle(kFirst).value;
  }
  EXPECT_NE(found, 0);
  EXPECT_LT(test::NowMs() - started, 3000) << "the wait did not wake on the new window";
}

TEST_F(WaylandWindowSystemTest, ACompositorThatRestartsIsFoundAgain) {
  auto first = test::StartTestClient(sway_->Socket(), kFirst, kTimeoutMs);
  ASSERT_TRUE(first);
  ASSERT_NE(WaitForWindow(kFirst), 0);
  first.reset();
  std::string why;
  ASSERT_TRUE(sway_->Restart(why)) << why;
  auto lost = windows_->FindWindowByTitle(kFirst);
  EXPECT_TRUE(lost.failed || lost.value == 0) << "the old window is gone with its compositor";
  auto again = test::StartTestClient(sway_->Socket(), kSecond, kTimeoutMs);
  ASSERT_TRUE(again);
  WindowHandle found = WaitForWindow(kSecond);
  ASSERT_NE(found, 0);
  EXPECT_TRUE(windows_->BringToFront(found).value);
}

TEST_F(WaylandWindowSystemTest, TheProbeSeesBothProtocols) {
  WaylandOffer offer = ProbeWayland(sway_->Socket());
  EXPECT_TRUE(offer.reachable && offer.toplevels && offer.virtualKeyboard) << offer.error;
  offer = ProbeWayland("/nonexistent/wayland-9");
  EXPECT_FALSE(offer.reachable || offer.toplevels || offer.virtualKeyboard);
  EXPECT_EQ(offer.error, "Cannot connect to Wayland display /nonexistent/wayland-9");
}

TEST(WaylandWindowSystemNoCompositor, CallsFailWithTheReason) {
  WaylandWindowSystem windows(std::make_unique<WlrToplevelSource>("/nonexistent/wayland-9"));
  auto found = windows.FindWindowByTitle("anything");
  EXPECT_TRUE(found.failed);
  EXPECT_EQ(found.error.number, kWaylandErrorNoDisplay);
  EXPECT_EQ(found.error.description, "Cannot connect to Wayland display /nonexistent/wayland-9");
  EXPECT_TRUE(windows.ForegroundWindow().failed);
  EXPECT_TRUE(windows.BringToFront(1).failed);
  long long started = test::NowMs();
  windows.WaitForWindowChange(100);
  EXPECT_GE(test::NowMs() - started, 90) << "a wait without a compositor must not spin";
}

// What a compositor may do with minimised windows, over the fake list.
class WaylandWindowSystemFakeTest : public testing::Test {
 protected:
  void SetUp() override {
    auto source = std::make_unique<test::FakeToplevelSource>();
    source_ = source.get();
    source_->Add({1, "Front End", "car.frontend", false, true});
    source_->Add({2, "Other", "other", true, false});
    windows_ = std::make_unique<WaylandWindowSystem>(std::move(source));
  }
  test::FakeToplevelSource* source_ = nullptr;
  std::unique_ptr<WaylandWindowSystem> windows_;
};

TEST_F(WaylandWindowSystemFakeTest, RestoresAMinimisedWindow) {
  EXPECT_TRUE(windows_->IsMinimised(1).value);
  EXPECT_FALSE(windows_->IsMinimised(2).value);
  EXPECT_TRUE(windows_->BringToFront(1).value);
  EXPECT_FALSE(windows_->IsMinimised(1).value);
  // A window that is not minimised is only activated.
  EXPECT_TRUE(windows_->BringToFront(2).value);
  EXPECT_EQ(source_->Requests(),
            (std::vector<std::string>{"activate 1", "unminimize 1", "activate 2"}));
}

TEST_F(WaylandWindowSystemFakeTest, ACompositorThatIgnoresRequestsIsWaitedForBriefly) {
  source_->SetObeyMinimize(false);
  source_->SetObeyActivate(false);
  auto raised = windows_->BringToFront(1);
  ASSERT_FALSE(raised.failed);
  EXPECT_FALSE(raised.value);
  EXPECT_EQ(source_->Requests(), (std::vector<std::string>{"activate 1", "unminimize 1"}))
      << "a refused activation still asks for the restore";
  EXPECT_TRUE(windows_->IsMinimised(1).value);
  EXPECT_GT(source_->Waits(), 0);
  EXPECT_EQ(windows_->ForegroundWindow().value, 2);
}

TEST_F(WaylandWindowSystemFakeTest, OfTwoWindowsWithOneTitleTheActivatedOne) {
  source_->Add({3, "Other", "other", false, false});
  EXPECT_EQ(windows_->FindWindowByTitle("Other").value, 2);
  source_->Add({4, "Front End", "car.frontend", false, false});
  EXPECT_EQ(windows_->FindWindowByTitle("Front End").value, 1) << "else the first listed";
}

TEST_F(WaylandWindowSystemFakeTest, AFailingSourceFailsEveryQuery) {
  source_->SetFailure({kWaylandErrorConnectionLost, "Connection to Wayland display w lost"});
  for (auto result : {windows_->FindWindowByTitle("Other").failed,
                      windows_->ForegroundWindow().failed, windows_->IsMinimised(1).failed,
                      windows_->WindowExists(1).failed, windows_->BringToFront(1).failed}) {
    EXPECT_TRUE(result);
  }
  EXPECT_EQ(windows_->FindWindowByTitle("Other").error.number, kWaylandErrorConnectionLost);
  EXPECT_TRUE(source_->Requests().empty());
}

}  // namespace
}  // namespace kelvane
