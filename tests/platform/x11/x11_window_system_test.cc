// The X11 window system against real servers: a bare Xvfb and one run by openbox, with the
// test client as the target window.
#include "platform/x11/x11_window_system.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "host/sendkeys.h"
#include "platform/contract/window_system_contract.h"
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

// WM_CLASS has two parts, and either names the window's class: the class name, which here
// both windows share, matches both.
TEST_P(X11WindowSystemTest, EitherPartOfWmClassNamesTheClass) {
  auto navit = TestClient::Start(display_, {"Front end", 0, false, "navit"});
  auto player = TestClient::Start(display_, {"Front end", 0, false, "player"});
  ASSERT_TRUE(navit && player);
  long navitId = navit->WaitReady(kReadyTimeoutMs);
  long playerId = player->WaitReady(kReadyTimeoutMs);
  ASSERT_NE(navitId, 0);
  ASSERT_NE(playerId, 0);
  ASSERT_NE(FindWithin("Front end", 2000), 0);
  auto found = windows_->FindWindowOfClass("KelvaneTest", "Front end");
  ASSERT_FALSE(found.failed) << found.error.description;
  EXPECT_TRUE(found.value == navitId || found.value == playerId) << found.value;
}

TEST_P(X11WindowSystemTest, ReadsALatin1WmNameWhenThereIsNoNetWmName) {
  auto client = StartClient("Caf\xE9", 0, true);
  ASSERT_TRUE(client);
  long id = client->WaitReady(kReadyTimeoutMs);
  ASSERT_NE(id, 0);
  EXPECT_EQ(FindWithin("Caf\xC3\xA9", 2000), id);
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

// The shared contract on both servers, with the test client's windows. A server lives as
// long as the test program: starting Xvfb and openbox is the slow part.
class X11ClientWindow : public ContractWindow {
 public:
  X11ClientWindow(std::unique_ptr<TestClient> client, long id)
      : client_(std::move(client)), id_(id) {}
  WindowHandle handle() const override { return static_cast<WindowHandle>(id_); }
  void Close() override { client_->Stop(); }

 private:
  std::unique_ptr<TestClient> client_;
  long id_;
};

template <bool kManaged>
class X11Subject : public WindowSystemSubject {
 public:
  static constexpr bool kLatin1TitlesMatch = true;

  X11Subject() {
    if (server()) windows_ = std::make_unique<X11WindowSystem>(server()->Name());
  }
  std::string Unavailable() override { return server() ? std::string() : reason(); }
  WindowSystem& windows() override { return *windows_; }
  std::unique_ptr<ContractWindow> Open(const std::string& title,
                                       const std::string& windowClass) override {
    auto client = TestClient::Start(server()->Name(), {title, 0, false, windowClass});
    if (!client) return nullptr;
    const long id = client->WaitReady(kReadyTimeoutMs);
    if (id == 0) return nullptr;
    return std::make_unique<X11ClientWindow>(std::move(client), id);
  }
  bool OpenLater(const std::string& title, int delayMs) override {
    later_.push_back(TestClient::Start(server()->Name(), {title, delayMs, false}));
    return later_.back() != nullptr;
  }
  // Minimising belongs to a window manager.
  bool Minimise(const ContractWindow& window) override {
    return kManaged && test::IconifyWindow(server()->Name(), window.handle());
  }
  CallResult<WindowHandle> Foreground() override { return windows_->ForegroundWindow(); }
  CallResult<bool> Minimised(WindowHandle window) override {
    return windows_->IsMinimised(window);
  }
  bool Viewable(WindowHandle window) override {
    return test::WindowIsViewable(server()->Name(), window);
  }
  void Settle() override { test::SettledForeground(*windows_, 300, 3000); }
  long long NowMs() override { return test::NowMs(); }

 private:
  static XServer* server() {
    static const std::unique_ptr<XServer> started = XServer::Start(kManaged, reason());
    return started.get();
  }
  static std::string& reason() {
    static std::string why;
    return why;
  }

  std::unique_ptr<X11WindowSystem> windows_;
  std::vector<std::unique_ptr<TestClient>> later_;
};

using X11Subjects = testing::Types<X11Subject<false>, X11Subject<true>>;
INSTANTIATE_TYPED_TEST_SUITE_P(X11, WindowSystemContract, X11Subjects, test::ServerNames);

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
