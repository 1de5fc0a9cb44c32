// The X11 window system against real servers: a bare Xvfb and one run by openbox, with the
// test client as the target window.
#include "platform/x11/x11_window_system.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "host/sendkeys.h"
#include "platform/x11/x11_key_injector.h"
#include "x11_test_env.h"

namespace kelvane {
namespace {

using test::NowMs;
using test::NowUs;
using test::TestClient;
using test::XServer;

constexpr int kReadyTimeoutMs = 5000;

// One server per suite: starting Xvfb and openbox is the slow part.
class X11WindowSystemTest : public testing::TestWithParam<bool> {
 protected:
  static void SetUpTestSuite() {
    for (bool managed : {false, true}) {
      std::string why;
      servers()[managed] = XServer::Start(managed, why);
      if (!servers()[managed]) reasons()[managed] = why;
    }
  }
  static void TearDownTestSuite() {
    servers()[0].reset();
    servers()[1].reset();
  }
  static std::unique_ptr<XServer>* servers() {
    static std::unique_ptr<XServer> list[2];
    return list;
  }
  static std::string* reasons() {
    static std::string list[2];
    return list;
  }

  void SetUp() override {
    managed_ = GetParam();
    if (!servers()[managed_]) GTEST_SKIP() << reasons()[managed_];
    display_ = servers()[managed_]->Name();
    windows_ = std::make_unique<X11WindowSystem>(display_);
  }

  std::unique_ptr<TestClient> StartClient(const std::string& title, int delayMs = 0,
                                          bool latin1Only = false) {
    return TestClient::Start(display_, {title, delayMs, latin1Only});
  }

  // Repeats FindWindowByTitle, waiting for window changes in between, up to timeoutMs.
  WindowHandle FindWithin(const std::string& title, int timeoutMs, int* attempts = nullptr) {
    long long deadline = NowMs() + timeoutMs;
    int count = 0;
    for (;;) {
      ++count;
      auto found = windows_->FindWindowByTitle(title);
      EXPECT_FALSE(found.failed) << found.error.description;
      if (found.value != 0 || NowMs() >= deadline) {
        if (attempts != nullptr) *attempts = count;
        return found.value;
      }
      windows_->WaitForWindowChange(100);
    }
  }

  bool managed_ = false;
  std::string display_;
  std::unique_ptr<X11WindowSystem> windows_;
};

std::string Mode(const testing::TestParamInfo<bool>& info) {
  return info.param ? "WithOpenbox" : "WithoutWindowManager";
}

TEST_P(X11WindowSystemTest, FindsTheWindowByItsExactTitleOnly) {
  auto client = StartClient("Kelvane target \xC3\xA9");
  ASSERT_TRUE(client);
  long id = client->WaitReady(kReadyTimeoutMs);
  ASSERT_NE(id, 0) << "the test client did not start";
  // Openbox reparents the window after mapping it; the search must see through the frame.
  ASSERT_EQ(FindWithin("Kelvane target \xC3\xA9", 2000), id);

  long long start = NowUs();
  auto found = windows_->FindWindowByTitle("Kelvane target \xC3\xA9");
  long long elapsed = NowUs() - start;
  ASSERT_FALSE(found.failed);
  EXPECT_EQ(found.value, id);
  std::printf("[ figure ] FindWindowByTitle %s: %lld us\n", Mode({managed_, 0}).c_str(), elapsed);

  EXPECT_EQ(windows_->FindWindowByTitle("Kelvane target \xE9").value, id) << "Latin-1 caption";
  for (const char* other : {"Kelvane target", "Kelvane", "Kelvane target \xC3\xA9 ",
                            "kelvane target \xC3\xA9"}) {
    auto result = windows_->FindWindowByTitle(other);
    EXPECT_FALSE(result.failed);
    EXPECT_EQ(result.value, 0) << "found by \"" << other << "\"";
  }
}

// Two windows with one caption, told apart by WM_CLASS (either part of it); a player's
// window whose title changes is found by its class alone.
TEST_P(X11WindowSystemTest, FindsTheWindowByItsClass) {
  auto navit = TestClient::Start(display_, {"Front end", 0, false, "navit"});
  auto player = TestClient::Start(display_, {"Front end", 0, false, "player"});
  ASSERT_TRUE(navit && player);
  long navitId = navit->WaitReady(kReadyTimeoutMs);
  long playerId = player->WaitReady(kReadyTimeoutMs);
  ASSERT_NE(navitId, 0);
  ASSERT_NE(playerId, 0);
  ASSERT_NE(FindWithin("Front end", 2000), 0);

  const struct {
    const char* windowClass;
    const char* title;
    long found;
  } cases[] = {
      {"navit", "Front end", navitId}, {"player", "Front end", playerId},
      {"player", "", playerId},        {"navit", "", navitId},
      {"player", "Other", 0},          {"Player", "", 0},
      {"KelvaneTest", "Front end", -1},  // the class name matches both
  };
  for (const auto& c : cases) {
    auto found = windows_->FindWindowOfClass(c.windowClass, c.title);
    ASSERT_FALSE(found.failed) << found.error.description;
    if (c.found < 0) {
      EXPECT_TRUE(found.value == navitId || found.value == playerId) << c.windowClass;
    } else {
      EXPECT_EQ(found.value, c.found) << c.windowClass << " / " << c.title;
    }
  }
}

TEST_P(X11WindowSystemTest, ReadsALatin1WmNameWhenThereIsNoNetWmName) {
  auto client = StartClient("Caf\xE9", 0, true);
  ASSERT_TRUE(client);
  long id = client->WaitReady(kReadyTimeoutMs);
  ASSERT_NE(id, 0);
  EXPECT_EQ(FindWithin("Caf\xC3\xA9", 2000), id);
}

TEST_P(X11WindowSystemTest, FindsAWindowThatAppearsAfterTheSearchStarted) {
  auto client = StartClient("Late window", 600);
  ASSERT_TRUE(client);
  int attempts = 0;
  long long start = NowMs();
  WindowHandle found = FindWithin("Late window", 5000, &attempts);
  long long elapsed = NowMs() - start;
  long id = client->WaitReady(kReadyTimeoutMs);
  ASSERT_NE(id, 0);
  EXPECT_EQ(found, id);
  EXPECT_GE(elapsed, 500);
  // The wait between attempts sleeps on the connection: a spinning loop would make
  // thousands of attempts in 600 ms.
  EXPECT_LT(attempts, 40) << "attempts in " << elapsed << " ms";
  std::printf("[ figure ] late window %s: found after %lld ms in %d attempts\n",
              Mode({managed_, 0}).c_str(), elapsed, attempts);
}

TEST_P(X11WindowSystemTest, FindsOneWindowAmongMany) {
  std::vector<std::unique_ptr<TestClient>> clients;
  constexpr int kCount = 30;
  for (int i = 0; i < kCount; ++i) {
    clients.push_back(StartClient("Window " + std::to_string(i)));
    ASSERT_TRUE(clients.back());
  }
  std::vector<long> ids;
  for (auto& c : clients) ids.push_back(c->WaitReady(kReadyTimeoutMs));
  for (long id : ids) ASSERT_NE(id, 0);
  ASSERT_EQ(FindWithin("Window 17", 2000), ids[17]);
  ASSERT_EQ(FindWithin("Window 0", 2000), ids[0]);

  long long start = NowUs();
  auto found = windows_->FindWindowByTitle("Window 0");
  long long elapsed = NowUs() - start;
  EXPECT_EQ(found.value, ids[0]);
  EXPECT_EQ(windows_->FindWindowByTitle("Window 1").value, ids[1]) << "not the prefix of Window 17";
  EXPECT_EQ(windows_->FindWindowByTitle("Window 3").value, ids[3]);
  std::printf("[ figure ] FindWindowByTitle among %d windows %s: %lld us\n", kCount,
              Mode({managed_, 0}).c_str(), elapsed);
}

TEST_P(X11WindowSystemTest, BringToFrontMakesTheWindowActive) {
  auto first = StartClient("First");
  auto second = StartClient("Second");
  ASSERT_TRUE(first && second);
  long firstId = first->WaitReady(kReadyTimeoutMs);
  long secondId = second->WaitReady(kReadyTimeoutMs);
  ASSERT_TRUE(firstId != 0 && secondId != 0);
  ASSERT_EQ(FindWithin("First", 2000), firstId);
  ASSERT_EQ(FindWithin("Second", 2000), secondId);
  // A window manager may still be moving the focus to the new windows.
  test::SettledForeground(*windows_, 300, 3000);

  for (long id : {firstId, secondId, firstId}) {
    long long start = NowUs();
    auto set = windows_->BringToFront(static_cast<WindowHandle>(id));
    long long elapsed = NowUs() - start;
    ASSERT_FALSE(set.failed) << set.error.description;
    EXPECT_TRUE(set.value);
    auto foreground = windows_->ForegroundWindow();
    ASSERT_FALSE(foreground.failed);
    EXPECT_EQ(foreground.value, id);
    std::printf("[ figure ] activation %s: %lld us\n", Mode({managed_, 0}).c_str(), elapsed);
  }
}

TEST_P(X11WindowSystemTest, AVanishedWindowIsAnOrdinaryNo) {
  auto client = StartClient("Going away");
  ASSERT_TRUE(client);
  long id = client->WaitReady(kReadyTimeoutMs);
  ASSERT_NE(id, 0);
  ASSERT_EQ(FindWithin("Going away", 2000), id);
  client->Stop();
  // Wait until the server has destroyed it.
  long long deadline = NowMs() + 3000;
  while (windows_->FindWindowByTitle("Going away").value != 0 && NowMs() < deadline) {
    windows_->WaitForWindowChange(100);
  }
  ASSERT_EQ(windows_->FindWindowByTitle("Going away").value, 0);

  auto window = static_cast<WindowHandle>(id);
  // A window manager may go on naming the closed window active when no other window is there
  // to take the focus (openbox does): then it counts as in front, as any foreground window.
  // Otherwise it is an ordinary no.
  auto before = windows_->ForegroundWindow();
  ASSERT_FALSE(before.failed);
  auto raised = windows_->BringToFront(window);
  EXPECT_FALSE(raised.failed);
  EXPECT_EQ(raised.value, before.value == window);
  EXPECT_FALSE(windows_->WindowExists(window).value);
  auto iconic = windows_->IsMinimised(window);
  EXPECT_FALSE(iconic.failed);
  EXPECT_FALSE(iconic.value);
  // The connection survived the errors.
  auto foreground = windows_->ForegroundWindow();
  ASSERT_FALSE(foreground.failed);
  // 0 is "in front" only when no window is.
  EXPECT_EQ(windows_->BringToFront(0).value, foreground.value == 0);
}

// The server gives a client that connects after another has gone the ids that one had, so
// a program started after the target closed (here the same test client, which makes its
// windows in the same order) may own a window of the target's id. The found window's end is
// watched: its id no longer counts as the target, and the new window, found by its title,
// does.
TEST_P(X11WindowSystemTest, AWindowThatTookAClosedOnesIdIsNotTheClosedOne) {
  auto front = StartClient("Front end");
  ASSERT_TRUE(front);
  const long frontId = front->WaitReady(kReadyTimeoutMs);
  ASSERT_NE(frontId, 0);
  ASSERT_EQ(FindWithin("Front end", 2000), frontId);
  front->Stop();
  auto bystander = StartClient("Bystander");
  ASSERT_TRUE(bystander);
  const long bystanderId = bystander->WaitReady(kReadyTimeoutMs);
  ASSERT_NE(bystanderId, 0);
  ASSERT_EQ(FindWithin("Front end", 0), 0);
  auto exists = windows_->WindowExists(static_cast<WindowHandle>(frontId));
  EXPECT_FALSE(exists.failed);
  EXPECT_FALSE(exists.value) << (bystanderId == frontId ? "the bystander took the id" : "");
  // Found by its title, a window of the reused id is watched afresh.
  ASSERT_EQ(FindWithin("Bystander", 2000), bystanderId);
  EXPECT_TRUE(windows_->WindowExists(static_cast<WindowHandle>(bystanderId)).value);
}

INSTANTIATE_TEST_SUITE_P(Servers, X11WindowSystemTest, testing::Bool(), Mode);

// Minimising belongs to a window manager.
TEST(X11WindowSystemManaged, AMinimisedWindowIsRestoredWhenBroughtToFront) {
  std::string why;
  auto server = XServer::Start(true, why);
  if (!server) GTEST_SKIP() << why;
  X11WindowSystem windows(server->Name());
  auto client = TestClient::Start(server->Name(), {"Minimise me", 0, false});
  ASSERT_TRUE(client);
  long id = client->WaitReady(kReadyTimeoutMs);
  ASSERT_NE(id, 0);
  auto window = static_cast<WindowHandle>(id);

  auto waitFor = [&](bool iconic) {
    long long deadline = NowMs() + 3000;
    for (;;) {
      auto state = windows.IsMinimised(window);
      EXPECT_FALSE(state.failed);
      if (state.value == iconic || NowMs() >= deadline) return state.value == iconic;
      windows.WaitForWindowChange(50);
    }
  };
  ASSERT_TRUE(waitFor(false));

  ASSERT_TRUE(test::IconifyWindow(server->Name(), id));
  ASSERT_TRUE(waitFor(true)) << "openbox did not minimise the window";

  auto raised = windows.BringToFront(window);
  ASSERT_FALSE(raised.failed);
  EXPECT_TRUE(raised.value);
  EXPECT_TRUE(waitFor(false)) << "BringToFront did not restore the window";
  EXPECT_TRUE(test::WindowIsViewable(server->Name(), id));
}

TEST(X11WindowSystemNoDisplay, EveryCallFailsAndTheNextOneTriesAgain) {
  // A display number no server uses: its socket does not exist.
  int number = 4999;
  while (access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) == 0) ++number;
  const std::string name = ":" + std::to_string(number);
  X11WindowSystem windows(name);
  const std::string expected = "Cannot open display " + name;

  auto find = windows.FindWindowByTitle("Anything");
  EXPECT_TRUE(find.failed);
  EXPECT_EQ(find.error.number, kX11ErrorNoDisplay);
  EXPECT_EQ(find.error.description, expected);
  for (const CallResult<bool>& r :
       {windows.BringToFront(1), windows.WindowExists(1), windows.IsMinimised(1)}) {
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error.description, expected);
  }
  EXPECT_TRUE(windows.ForegroundWindow().failed);

  long long start = NowMs();
  windows.WaitForWindowChange(80);
  EXPECT_GE(NowMs() - start, 70) << "without a server the wait must still wait";

  // A server appears on that number: the next call connects.
  std::string why;
  auto server = XServer::StartOn(number, why);
  if (!server) GTEST_SKIP() << why;
  auto again = windows.FindWindowByTitle("Anything");
  EXPECT_FALSE(again.failed) << again.error.description;
  EXPECT_EQ(again.value, 0);
}

TEST(X11WindowSystemServerGone, FailsWithoutEndingTheProgramAndReconnects) {
  // Far above the numbers that servers started alongside pick for themselves, so that none
  // of them takes this number while it is free between the two servers.
  int number = 5100 + static_cast<int>(getpid() % 800);
  while (access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0) ++number;
  std::string why;
  auto server = XServer::StartOn(number, why);
  if (!server) GTEST_SKIP() << why;
  X11WindowSystem windows(server->Name());
  auto client = TestClient::Start(server->Name(), {"Before", 0, false});
  ASSERT_TRUE(client);
  long id = client->WaitReady(kReadyTimeoutMs);
  ASSERT_NE(id, 0);
  ASSERT_EQ(windows.FindWindowByTitle("Before").value, id);
  X11KeyInjector keys(server->Name());
  auto strokes = ParseSendKeys("ab");
  ASSERT_TRUE(strokes && keys.Send(*strokes)) << keys.LastError();

  client.reset();
  server->Stop();
  // The first call after the loss notices it; none of them ends the process.
  auto lost = windows.FindWindowByTitle("Before");
  EXPECT_TRUE(lost.failed);
  EXPECT_EQ(lost.error.number, kX11ErrorConnectionLost);
  EXPECT_EQ(lost.error.description, "Connection to display " + server->Name() + " lost");
  auto next = windows.BringToFront(static_cast<WindowHandle>(id));
  EXPECT_TRUE(next.failed);
  EXPECT_EQ(next.error.number, kX11ErrorNoDisplay) << next.error.description;
  EXPECT_FALSE(keys.Send(*strokes)) << "typing into a server that is gone";
  long long start = NowMs();
  windows.WaitForWindowChange(50);
  EXPECT_GE(NowMs() - start, 40);

  auto back = XServer::StartOn(number, why);
  if (!back) GTEST_SKIP() << why;
  auto again = windows.FindWindowByTitle("Before");
  EXPECT_FALSE(again.failed) << again.error.description;
  EXPECT_EQ(again.value, 0);
  EXPECT_TRUE(keys.Send(*strokes)) << keys.LastError();
}

}  // namespace
}  // namespace kelvane
