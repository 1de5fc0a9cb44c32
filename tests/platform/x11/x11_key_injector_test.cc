// Key strings typed through XTest into a real client window, read back as the key events
// that client received (keysym and modifiers, in order).
#include "platform/x11/x11_key_injector.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

#include "host/sendkeys.h"
#include "platform/common/typed_key_cases.h"
#include "platform/x11/x11_window_system.h"
#include "x11_test_env.h"

namespace kelvane {
namespace {

using test::TestClient;
using test::TypedCase;
using test::XServer;

constexpr int kTimeoutMs = 5000;

// One server, one focused client for all cases; run with and without a window manager.
class X11KeyInjectorTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    std::string why;
    server_ = XServer::Start(GetParam(), why);
    if (!server_) GTEST_SKIP() << why;
    client_ = TestClient::Start(server_->Name(), {"Key target", 0, false});
    ASSERT_TRUE(client_);
    window_ = client_->WaitReady(kTimeoutMs);
    ASSERT_NE(window_, 0);
    windows_ = std::make_unique<X11WindowSystem>(server_->Name());
    ASSERT_TRUE(test::ActivateAndSettle(*windows_, static_cast<WindowHandle>(window_)));
    keys_ = std::make_unique<X11KeyInjector>(server_->Name());
  }

  // Types `keys`, then a marker key, and returns what the client saw before the marker.
  std::vector<std::string> Type(const std::string& keys, bool expectSent = true) {
    auto strokes = ParseSendKeys(keys);
    EXPECT_TRUE(strokes.has_value()) << keys;
    if (!strokes) return {};
    EXPECT_EQ(keys_->Send(*strokes), expectSent) << keys << ": " << keys_->LastError();
    auto marker = ParseSendKeys("{F12}");
    EXPECT_TRUE(keys_->Send(*marker)) << keys_->LastError();
    auto lines = client_->LinesUntil("key F12 -", kTimeoutMs);
    EXPECT_TRUE(lines.has_value()) << "the marker never arrived after " << keys;
    return lines.value_or(std::vector<std::string>{});
  }

  std::unique_ptr<XServer> server_;
  std::unique_ptr<TestClient> client_;
  long window_ = 0;
  std::unique_ptr<X11WindowSystem> windows_;
  std::unique_ptr<X11KeyInjector> keys_;
};

TEST_P(X11KeyInjectorTest, KeyStringsArriveAsTheRightKeyEvents) {
  std::vector<TypedCase> cases = test::LayoutTypedCases();
  cases.insert(cases.end(), {
      {"{+}1", {"key Shift_L -", "key plus S", "key 1 -"}},
      {"{TAB}{ESC}{BS}{DEL}{HOME}{PGDN}",
       {"key Tab -", "key Escape -", "key BackSpace -", "key Delete -", "key Home -",
        "key Next -"}},
      // Not on the keymap: typed through a borrowed keycode, in UTF-8 and in Latin-1.
      {"\xC3\xA9", {"key eacute -"}},
      {"\xE9\xC3\xA9", {"key eacute -", "key eacute -"}},
      {"\xE2\x82\xAC", {"key EuroSign -"}},
      {"\xD0\x96", {"key U0416 -"}},  // a Unicode keysym
      {"{F13}", {"key F13 -"}},
      {"+{F2}", {"key Shift_L -", "key F2 S"}},
  });
  for (const TypedCase& c : cases) {
    EXPECT_EQ(Type(c.keys), c.events) << "typing " << c.keys;
  }
}

TEST_P(X11KeyInjectorTest, ManyMissingCharactersInOneString) {
  // More distinct characters than the keymap has, repeatedly: each Send borrows keycodes.
  std::string keys = "\xCE\xB1\xCE\xB2\xCE\xB3\xCE\xB4";  // Greek alpha to delta
  std::vector<std::string> expected{"key U03B1 -", "key U03B2 -", "key U03B3 -",
                                    "key U03B4 -"};
  for (int round = 0; round < 3; ++round) EXPECT_EQ(Type(keys), expected);
  EXPECT_EQ(Type("a\xC3\xB1"), (std::vector<std::string>{"key a -", "key ntilde -"}));
}

TEST_P(X11KeyInjectorTest, AStrokeThatCannotBeTypedTypesNothing) {
  KeyStroke control;
  control.isCharacter = true;
  control.character = 0x01;
  KeyStroke a;
  a.isCharacter = true;
  a.character = U'a';
  EXPECT_FALSE(keys_->Send({a, control, a}));
  EXPECT_FALSE(keys_->LastError().empty());
  auto lines = Type("");
  EXPECT_TRUE(lines.empty()) << lines.front();
}

TEST_P(X11KeyInjectorTest, AKeyLeftPressedIsLetGo) {
  ASSERT_TRUE(keys_->Send(test::ShiftLeftPressed()));
  const test::TypedCase after = test::AfterShiftLeftPressed();
  EXPECT_EQ(Type(after.keys), after.events);
}

INSTANTIATE_TEST_SUITE_P(Servers, X11KeyInjectorTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithOpenbox" : "WithoutWindowManager";
                         });

TEST(X11KeyInjectorNoDisplay, SendIsFalse) {
  int number = 4998;
  while (access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) == 0) --number;
  X11KeyInjector keys(":" + std::to_string(number));
  auto strokes = ParseSendKeys("abc");
  ASSERT_TRUE(strokes);
  EXPECT_FALSE(keys.Send(*strokes));
  EXPECT_EQ(keys.LastError(), "Cannot open display :" + std::to_string(number));
  EXPECT_FALSE(keys.Send(*strokes)) << "the second attempt fails the same way";
}

}  // namespace
}  // namespace kelvane
