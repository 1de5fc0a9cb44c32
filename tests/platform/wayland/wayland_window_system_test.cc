// The Wayland window system: the shared contract against a real headless sway with the test
// client's windows; activation as the clients see it, the wait that wakes for a new window
// and a compositor that restarts; and over a fake toplevel list what sway does not do
// (minimising) and failures.
#include "platform/wayland/wayland_window_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "fake_toplevel_source.h"
#include "platform/contract/window_system_contract.h"
#include "platform/wayland/wayland_errors.h"
#include "platform/wayland/wayland_probe.h"
#include "platform/wayland/wlr_toplevel_source.h"
#include "wayland_test_env.h"

namespace kelvane {
namespace {

// Tests WaylandWindowSystem over three kinds of source: a live sway with client processes, a
// socket path that does not exist, and a fake toplevel list. The live fixture starts a sway for
// each test, while SwaySubject adapts the same setup to the shared contract suite. The client's
// output and the window system's list travel over separate connections, so the live tests wait for
// both a printed line and a found window before relying on either. The fake fixture needs no
// compositor and checks the exact requests sent.
constexpr int kTimeoutMs = 5000;
const std::string kFirst = "Kelvane Wayland First";
const std::string kSecond = "Kelvane Wayland Second \xC3\xA9";  // UTF-8

// Gives each test its own compositor and a window system connected to it, so no window or focus
// carries over between tests.
class WaylandWindowSystemTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    sway_ = test::SwayServer::Start(why);
    // Skipping in SetUp also keeps the test body from running, so the bodies can use sway_ and
    // windows_ without checking them.
    if (!sway_) GTEST_SKIP() << why;
    windows_ = std::make_unique<WaylandWindowSystem>(
        std::make_unique<WlrToplevelSource>(sway_->Socket()));
  }

  // Waits until FindWindowByTitle gives a window for the title; 0 on timeout.
  WindowHandle WaitForWindow(const std::string& title) {
    long long deadline = test::NowMs() + kTimeoutMs;
    while (test::NowMs() < deadline) {
      auto found = windows_->FindWindowByTitle(title);
      // An EXPECT, because ASSERT cannot be used in a function that returns a value. A failed
      // query marks the test as failed but the loop goes on.
      EXPECT_FALSE(found.failed) << found.error.description;
      if (found.value != 0) return found.value;
      // The short limit brings the loop back to its deadline check even when no change is
      // reported.
      windows_->WaitForWindowChange(50);
    }
    return 0;
  }

  // Declared before windows_ so that it is destroyed after it: the window system goes while its
  // compositor is still running.
  std::unique_ptr<test::SwayServer> sway_;
  std::unique_ptr<WaylandWindowSystem> windows_;
};

// Activation as the clients see it: sway focuses a new window, and a window brought to the
// front is told so, as the one it replaced is told it lost the focus.
TEST_F(WaylandWindowSystemTest, TheClientsSeeTheActivation) {
  auto first = test::StartTestClient(sway_->Socket(), kFirst, kTimeoutMs);
  ASSERT_TRUE(first);
  // Started only after the first client reported ready, so the second window is the newer one and
  // ends up with the focus.
  auto second = test::StartTestClient(sway_->Socket(), kSecond, kTimeoutMs);
  ASSERT_TRUE(second);
  WindowHandle firstWindow = WaitForWindow(kFirst);
  WindowHandle secondWindow = WaitForWindow(kSecond);
  ASSERT_NE(firstWindow, 0);
  ASSERT_NE(secondWindow, 0);

  // Waits until the focus has reached the second client; asking for the foreground window earlier
  // could still find the first.
  ASSERT_TRUE(second->WaitForLine(ToolProcess::Stream::kOut, "activated", std::chrono::milliseconds(kTimeoutMs)));
  EXPECT_EQ(windows_->ForegroundWindow().value, secondWindow);
  auto raised = windows_->BringToFront(firstWindow);
  ASSERT_FALSE(raised.failed) << raised.error.description;
  EXPECT_TRUE(raised.value);
  EXPECT_TRUE(first->WaitForLine(ToolProcess::Stream::kOut, "activated", std::chrono::milliseconds(kTimeoutMs)));
  // The second window opened last and kept the focus until now, so this line can only come from
  // raising the first.
  EXPECT_TRUE(second->WaitForLine(ToolProcess::Stream::kOut, "deactivated", std::chrono::milliseconds(kTimeoutMs)));
}

TEST_F(WaylandWindowSystemTest, WaitForWindowChangeWakesWhenAWindowOpens) {
  EXPECT_EQ(windows_->FindWindowByTitle(kFirst).value, 0);
  long long started = test::NowMs();
  windows_->WaitForWindowChange(200);  // nothing happens: the whole wait
  // The limit is 150 and not 200 to allow for timer and clock rounding, while a wait that returns
  // at once still fails.
  EXPECT_GE(test::NowMs() - started, 150);

  auto first = test::StartTestClient(sway_->Socket(), kFirst, kTimeoutMs);
  ASSERT_TRUE(first);
  // The clock restarts after the client is ready, so its start-up time does not count against the
  // limit below.
  started = test::NowMs();
  WindowHandle found = 0;
  while (found == 0 && test::NowMs() - started < kTimeoutMs) {
    // A wait that missed the new window would last the full 3000 ms, and the final check demands
    // less than 3000, so sleeping through the change fails the test even though the window is
    // found.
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
  // The client goes first, since its compositor is about to be stopped.
  first.reset();
  std::string why;
  ASSERT_TRUE(sway_->Restart(why)) << why;
  auto lost = windows_->FindWindowByTitle(kFirst);
  // Both results are accepted: the first query after the restart may report the lost connection,
  // or may already have reached the new compositor, which has no such window.
  EXPECT_TRUE(lost.failed || lost.value == 0) << "the old window is gone with its compositor";
  // Uses the other title, so a match can only be a window of the new compositor and not one
  // remembered from the old.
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
  // Joined with "or" inside EXPECT_FALSE, so one flag left true is enough to fail.
  EXPECT_FALSE(offer.reachable || offer.toplevels || offer.virtualKeyboard);
  EXPECT_EQ(offer.error, "Cannot connect to Wayland display /nonexistent/wayland-9");
}

// The shared contract on a headless sway, with the test client's windows. The handle of a
// client's window is the one the window system finds for its title and app_id: the client
// itself cannot know it.
class SwayClientWindow : public ContractWindow {
 public:
  SwayClientWindow(std::unique_ptr<ToolProcess> client, WindowHandle handle)
      : client_(std::move(client)), handle_(handle) {}
  WindowHandle handle() const override { return handle_; }
  // Closing the client's standard input ends its loop, which disconnects it and takes the window
  // away. The wait lets the process finish first, for at most 5 seconds, and its result is not
  // checked.
  void Close() override {
    client_->CloseInput();
    client_->Wait(std::chrono::milliseconds(kTimeoutMs));
  }

 private:
  std::unique_ptr<ToolProcess> client_;
  WindowHandle handle_;
};

// Supplies the contract suite with a live sway, the window system under test and ways to open
// windows. A constructor cannot skip a test, so a failed start is kept in why_ and reported
// through Unavailable; windows() may be used only when that is empty.
class SwaySubject : public WindowSystemSubject {
 public:
  static constexpr bool kLatin1TitlesMatch = true;

  SwaySubject() {
    sway_ = test::SwayServer::Start(why_);
    if (sway_) {
      windows_ = std::make_unique<WaylandWindowSystem>(
          std::make_unique<WlrToplevelSource>(sway_->Socket()));
    }
  }
  ~SwaySubject() override {
    // The thread writes lateClient_, so it must finish before the members go; destroying a thread
    // that is still joinable would also end the program.
    if (later_.joinable()) later_.join();
  }
  std::string Unavailable() override { return sway_ ? std::string() : why_; }
  WindowSystem& windows() override { return *windows_; }
  // Waits first for the client to be ready and then for the window system to list the window, each
  // up to 5 seconds. An empty class leaves the client its default app_id, so the search goes by
  // title alone.
  std::unique_ptr<ContractWindow> Open(const std::string& title,
                                       const std::string& windowClass) override {
    auto client = test::StartTestClient(sway_->Socket(), title, kTimeoutMs, false, windowClass);
    if (!client) return nullptr;
    const long long deadline = test::NowMs() + kTimeoutMs;
    while (test::NowMs() < deadline) {
      auto found = windowClass.empty() ? windows_->FindWindowByTitle(title)
                                       : windows_->FindWindowOfClass(windowClass, title);
      if (!found.failed && found.value != 0) {
        return std::make_unique<SwayClientWindow>(std::move(client), found.value);
      }
      windows_->WaitForWindowChange(50);
    }
    return nullptr;
  }
  bool OpenLater(const std::string& title, int delayMs) override {
    const std::string socket = sway_->Socket();
    // The thread gets its own copies of the socket and title, since the caller's strings may be
    // gone after the delay. Allow one call per subject: assigning over a thread that has not been
    // joined ends the program. lateClient_ keeps the process handle for as long as the subject
    // lives.
    later_ = std::thread([this, socket, title, delayMs] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      lateClient_ = test::StartTestClient(socket, title, kTimeoutMs);
    });
    return true;
  }
  // sway minimises nothing: what a compositor does with minimised windows is tested over the
  // fake list.
  bool Minimise(const ContractWindow&) override { return false; }
  CallResult<WindowHandle> Foreground() override { return windows_->ForegroundWindow(); }
  CallResult<bool> Minimised(WindowHandle window) override {
    return windows_->IsMinimised(window);
  }
  bool Viewable(WindowHandle window) override { return !windows_->IsMinimised(window).value; }
  long long NowMs() override { return test::NowMs(); }

 private:
  std::string why_;
  // Members are destroyed in reverse order, so the late client and the window system go before the
  // compositor they use.
  std::unique_ptr<test::SwayServer> sway_;
  std::unique_ptr<WaylandWindowSystem> windows_;
  std::thread later_;
  std::unique_ptr<ToolProcess> lateClient_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Wayland, WindowSystemContract, SwaySubject);

// Needs no sway. Construction succeeds even with an unreachable socket, and the calls report the
// failure.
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
  // Callers poll in a loop around this wait, as WaitForWindow does, so returning at once would
  // make them burn the processor. 90 of the 100 ms leaves room for rounding.
  EXPECT_GE(test::NowMs() - started, 90) << "a wait without a compositor must not spin";
}

// What a compositor may do with minimised windows, over the fake list.
class WaylandWindowSystemFakeTest : public testing::Test {
 protected:
  void SetUp() override {
    auto source = std::make_unique<test::FakeToplevelSource>();
    // The window system takes ownership of the source, so this plain pointer is valid only as long
    // as windows_ lives.
    source_ = source.get();
    // The two flags are activated and minimised: window 1 starts minimised and window 2 has the
    // focus.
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
  // The order matters here: window 1 is activated first and then restored, while window 2, not
  // minimised, gets no restore request.
  EXPECT_EQ(source_->Requests(),
            (std::vector<std::string>{"activate 1", "unminimize 1", "activate 2"}));
}

TEST_F(WaylandWindowSystemFakeTest, ACompositorThatIgnoresRequestsIsWaitedForBriefly) {
  source_->SetObeyMinimize(false);
  source_->SetObeyActivate(false);
  auto raised = windows_->BringToFront(1);
  ASSERT_FALSE(raised.failed);
  // A compositor that ignores the request gives the value false, not a failure: the call itself
  // worked but the window did not come to the front.
  EXPECT_FALSE(raised.value);
  EXPECT_EQ(source_->Requests(), (std::vector<std::string>{"activate 1", "unminimize 1"}))
      << "a refused activation still asks for the restore";
  EXPECT_TRUE(windows_->IsMinimised(1).value);
  EXPECT_GT(source_->Waits(), 0);
  EXPECT_EQ(windows_->ForegroundWindow().value, 2);
}

TEST_F(WaylandWindowSystemFakeTest, OfTwoWindowsWithOneTitleTheActivatedOne) {
  // Window 3 repeats the title of window 2, which is activated and so wins. Of windows 1 and 4
  // below neither is activated, so the earlier one is returned, although it is minimised.
  source_->Add({3, "Other", "other", false, false});
  EXPECT_EQ(windows_->FindWindowByTitle("Other").value, 2);
  source_->Add({4, "Front End", "car.frontend", false, false});
  EXPECT_EQ(windows_->FindWindowByTitle("Front End").value, 1) << "else the first listed";
}

TEST_F(WaylandWindowSystemFakeTest, AFailingSourceFailsEveryQuery) {
  source_->SetFailure({kWaylandErrorConnectionLost, "Connection to Wayland display w lost"});
  // The list is built before the loop body runs, so all five calls are made even if the first one
  // does not fail.
  for (auto result : {windows_->FindWindowByTitle("Other").failed,
                      windows_->ForegroundWindow().failed, windows_->IsMinimised(1).failed,
                      windows_->WindowExists(1).failed, windows_->BringToFront(1).failed}) {
    EXPECT_TRUE(result);
  }
  EXPECT_EQ(windows_->FindWindowByTitle("Other").error.number, kWaylandErrorConnectionLost);
  // BringToFront must give up before sending anything when the source has failed.
  EXPECT_TRUE(source_->Requests().empty());
}

}  // namespace
}  // namespace kelvane
