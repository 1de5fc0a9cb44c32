// Key strings typed through XTest into a real client window, read back as the key events
// that client received (keysym and modifiers, in order): the shared contract, and what XTest
// alone does (borrowed keycodes, no display).
#include "platform/x11/x11_key_injector.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/sendkeys.h"
#include "platform/contract/key_injector_contract.h"
#include "platform/x11/x11_window_system.h"
#include "x11_test_env.h"

namespace kelvane {
namespace {

using test::TestClient;
using test::TypedCase;
using test::XServer;

constexpr int kTimeoutMs = 5000;

// One server and one focused client; with or without a window manager.
class X11KeySubject : public KeyTargetSubject {
 public:
  explicit X11KeySubject(bool managed) {
    server_ = XServer::Start(managed, why_);
    if (!server_) return;
    client_ = TestClient::Start(server_->Name(), {"Key target", 0, false});
    const long window = client_ ? client_->WaitReady(kTimeoutMs) : 0;
    if (window == 0) {
      why_ = "the test client did not start";
      return;
    }
    X11WindowSystem windows(server_->Name());
    if (!test::ActivateAndSettle(windows, static_cast<WindowHandle>(window))) {
      why_ = "the test client could not be made the active window";
      return;
    }
    keys_ = std::make_unique<X11KeyInjector>(server_->Name());
  }
  std::string Unavailable() override { return keys_ ? std::string() : why_; }
  X11KeyInjector& keys() override { return *keys_; }
  std::string LastError() override { return keys_->LastError(); }
  std::optional<std::vector<std::string>> EventsUntil(const std::string& marker) override {
    return client_->LinesUntil(marker, kTimeoutMs);
  }

 private:
  std::string why_;
  std::unique_ptr<XServer> server_;
  std::unique_ptr<TestClient> client_;
  std::unique_ptr<X11KeyInjector> keys_;
};

template <bool kManaged>
class X11KeySubjectOn : public X11KeySubject {
 public:
  X11KeySubjectOn() : X11KeySubject(kManaged) {}
};

using X11KeySubjects = testing::Types<X11KeySubjectOn<false>, X11KeySubjectOn<true>>;
INSTANTIATE_TYPED_TEST_SUITE_P(X11, KeyInjectorContract, X11KeySubjects, test::ServerNames);

// What XTest alone does, on the same subjects.
template <typename Subject>
class X11KeyInjectorTest : public KeyTargetTest<Subject> {};
TYPED_TEST_SUITE(X11KeyInjectorTest, X11KeySubjects, test::ServerNames);

TYPED_TEST(X11KeyInjectorTest, KeyStringsBeyondTheSharedOnesArriveAsTheRightKeyEvents) {
  const TypedCase cases[] = {
      {"{+}1", {"key Shift_L -", "key plus S", "key 1 -"}},
      // Not on the keymap: typed through a borrowed keycode, in UTF-8 and in Latin-1.
      {"\xE9\xC3\xA9", {"key eacute -", "key eacute -"}},
      {"\xD0\x96", {"key U0416 -"}},  // a Unicode keysym
      {"+{F2}", {"key Shift_L -", "key F2 S"}},
  };
  for (const TypedCase& c : cases) {
    EXPECT_EQ(this->Type(c.keys), c.events) << "typing " << c.keys;
  }
}

TYPED_TEST(X11KeyInjectorTest, ManyMissingCharactersInOneString) {
  // More distinct characters than the keymap has, repeatedly: each Send borrows keycodes.
  std::string keys = "\xCE\xB1\xCE\xB2\xCE\xB3\xCE\xB4";  // Greek alpha to delta
  std::vector<std::string> expected{"key U03B1 -", "key U03B2 -", "key U03B3 -",
                                    "key U03B4 -"};
  for (int round = 0; round < 3; ++round) EXPECT_EQ(this->Type(keys), expected);
  EXPECT_EQ(this->Type("a\xC3\xB1"), (std::vector<std::string>{"key a -", "key ntilde -"}));
}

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
