// Key strings typed through the virtual keyboard into a real Wayland client under sway, read
// back as the keysyms and modifiers that client saw (the shared contract, and what the
// virtual keyboard alone does); and the injector's planning over a fake keyboard that records
// the requests and can be made to fail.
#include "platform/wayland/wayland_key_injector.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/text_decoding.h"
#include "host/sendkeys.h"
#include "platform/contract/key_injector_contract.h"
#include "platform/wayland/wlr_virtual_keyboard.h"
#include "wayland_test_env.h"

namespace kelvane {
namespace {

constexpr int kTimeoutMs = 5000;

std::vector<KeyStroke> Parsed(const std::string& keys) {
  auto strokes = ParseSendKeys(keys);
  EXPECT_TRUE(strokes.has_value()) << keys;
  return strokes.value_or(std::vector<KeyStroke>{});
}

// A headless sway with one focused client. The keyboard exists before the client binds the
// seat's keyboard.
class SwayKeySubject : public KeyTargetSubject {
 public:
  SwayKeySubject() {
    sway_ = test::SwayServer::Start(why_);
    if (!sway_) return;
    keys_ = std::make_unique<WaylandKeyInjector>(
        std::make_unique<WlrVirtualKeyboard>(sway_->Socket()));
    if (!StartClient()) why_ = "the test client did not start or was not activated";
  }
  std::string Unavailable() override { return client_ ? std::string() : why_; }
  WaylandKeyInjector& keys() override { return *keys_; }
  std::string LastError() override { return keys_->LastError(); }
  std::optional<std::vector<std::string>> EventsUntil(const std::string& marker) override {
    return test::LinesUntil(*client_, marker, kTimeoutMs);
  }

  // A new client, once sway activated it; false when it did not.
  bool StartClient() {
    client_ = test::StartTestClient(sway_->Socket(), "Key target", kTimeoutMs);
    if (client_ && client_->WaitForLine(ToolProcess::Stream::kOut, "activated",
                                        std::chrono::milliseconds(kTimeoutMs))) {
      return true;
    }
    client_.reset();
    return false;
  }
  void StopClient() { client_.reset(); }
  test::SwayServer& sway() { return *sway_; }

 private:
  std::string why_;
  std::unique_ptr<test::SwayServer> sway_;
  std::unique_ptr<WaylandKeyInjector> keys_;
  std::unique_ptr<ToolProcess> client_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Wayland, KeyInjectorContract, SwayKeySubject);

// What the virtual keyboard alone does, on the same subject.
class WaylandKeyInjectorTest : public KeyTargetTest<SwayKeySubject> {};

TEST_F(WaylandKeyInjectorTest, KeyStringsBeyondTheSharedOnesArriveAsTheRightKeysyms) {
  const test::TypedCase cases[] = {
      // Not on the US layout: typed on spare key codes after a new keymap.
      {"\xD0\x96", {"key Cyrillic_ZHE -"}},
      {"\xF0\x9F\x98\x80", {"key U0001F600 -"}},
      {"a\xC3\xA9" "b\xE9", {"key a -", "key eacute -", "key b -", "key eacute -"}},
      {"+\xC3\xA9", {"key Shift_L -", "key eacute S"}},
  };
  for (const test::TypedCase& c : cases) EXPECT_EQ(Type(c.keys), c.events) << "typing " << c.keys;
}

TEST_F(WaylandKeyInjectorTest, ManyCharactersBeyondTheLayoutInTurn) {
  // Greek alpha to omega, three times: the spare codes keep their characters.
  std::string greek;
  std::vector<std::string> expected;
  const char* names[] = {"Greek_alpha", "Greek_beta", "Greek_gamma", "Greek_delta",
                         "Greek_epsilon", "Greek_zeta", "Greek_eta", "Greek_theta"};
  for (int i = 0; i < 8; ++i) {
    greek += static_cast<char>(0xCE);
    greek += static_cast<char>(0xB1 + i);
    expected.push_back(std::string("key ") + names[i] + " -");
  }
  for (int round = 0; round < 3; ++round) EXPECT_EQ(Type(greek), expected);
}

TEST_F(WaylandKeyInjectorTest, ACompositorThatRestartsGetsANewKeyboard) {
  ASSERT_EQ(Type("\xC3\xA9"), (std::vector<std::string>{"key eacute -"}));
  subject_.StopClient();
  std::string why;
  ASSERT_TRUE(subject_.sway().Restart(why)) << why;
  // The first Send after the restart notices that the old compositor hung up and makes a
  // keyboard on the new one. It comes before the client, as at start-up: a client that
  // finds no keyboard on the seat binds one only when it appears, and keys sent meanwhile
  // are lost.
  EXPECT_TRUE(subject_.keys().Send({})) << subject_.LastError();
  ASSERT_TRUE(subject_.StartClient());
  // The character on a spare code arrives: the new keyboard got the whole keymap.
  EXPECT_EQ(Type("\xC3\xA9" "A"), (std::vector<std::string>{"key eacute -", "key Shift_L -",
                                                              "key A S"}));
}

TEST(WaylandKeyInjectorNoCompositor, SendIsFalseWithTheReason) {
  WaylandKeyInjector keys(std::make_unique<WlrVirtualKeyboard>("/nonexistent/wayland-9"));
  EXPECT_FALSE(keys.Send(Parsed("abc")));
  EXPECT_EQ(keys.LastError(), "Cannot connect to Wayland display /nonexistent/wayland-9");
}

// A keyboard that records its requests as text and fails from a chosen request on.
class FakeKeyboard : public VirtualKeyboard {
 public:
  explicit FakeKeyboard(std::vector<std::string>* log) : log_(*log) {}
  bool Open(bool* fresh) override {
    *fresh = !open_;
    open_ = true;
    return true;
  }
  bool SetKeymap(const std::string& text) override {
    keymaps_.push_back(text);
    return Record("keymap");
  }
  bool Key(uint32_t code, bool pressed) override {
    return Record((pressed ? "down " : "up ") + std::to_string(code));
  }
  bool Modifiers(uint32_t depressed) override { return Record("mods " + std::to_string(depressed)); }
  bool Flush() override { return Record("flush"); }
  std::string LastError() const override { return "broken"; }

  // The request with this number (from 1) fails; the others succeed.
  void FailAt(size_t request) { failAt_ = log_.size() + request; }
  void Reopen() { open_ = false; }
  const std::vector<std::string>& Keymaps() const { return keymaps_; }

 private:
  bool Record(const std::string& request) {
    log_.push_back(request);
    return log_.size() != failAt_;
  }

  std::vector<std::string>& log_;
  std::vector<std::string> keymaps_;
  size_t failAt_ = 0;
  bool open_ = false;
};

class WaylandKeyInjectorFakeTest : public testing::Test {
 protected:
  WaylandKeyInjectorFakeTest() {
    auto keyboard = std::make_unique<FakeKeyboard>(&log_);
    keyboard_ = keyboard.get();
    keys_ = std::make_unique<WaylandKeyInjector>(std::move(keyboard));
  }
  std::vector<std::string> log_;
  FakeKeyboard* keyboard_ = nullptr;
  std::unique_ptr<WaylandKeyInjector> keys_;
};

TEST_F(WaylandKeyInjectorFakeTest, TheKeymapGoesFirstAndAgainOnlyForANewCharacter) {
  EXPECT_EQ(log_, (std::vector<std::string>{"keymap", "flush"})) << "sent on construction";
  log_.clear();
  ASSERT_TRUE(keys_->Send(Parsed("%a")));
  EXPECT_EQ(log_, (std::vector<std::string>{"down 56", "mods 8", "down 30", "up 30", "up 56",
                                            "mods 0", "flush"}));
  log_.clear();
  ASSERT_TRUE(keys_->Send(Parsed("\xC3\xA9")));
  ASSERT_EQ(log_.size(), 4u);
  EXPECT_EQ(log_[0], "keymap");
  EXPECT_EQ(log_[1], "down 247") << "the highest code whose keymap code fits in 8 bits";
  EXPECT_NE(keyboard_->Keymaps().back().find("eacute"), std::string::npos);
  log_.clear();
  ASSERT_TRUE(keys_->Send(Parsed("\xC3\xA9\xC3\xA9")));
  EXPECT_EQ(log_, (std::vector<std::string>{"down 247", "up 247", "down 247", "up 247", "flush"}));

  // A keyboard made anew (the compositor restarted) gets the keymap, spare codes included.
  keyboard_->Reopen();
  log_.clear();
  ASSERT_TRUE(keys_->Send(Parsed("\xC3\xA9")));
  EXPECT_EQ(log_.front(), "keymap");
  EXPECT_NE(keyboard_->Keymaps().back().find("eacute"), std::string::npos);
}

TEST_F(WaylandKeyInjectorFakeTest, WhatCannotBeTypedTypesNothing) {
  log_.clear();
  const KeyStroke control = test::CharacterStroke(0x01);
  const KeyStroke a = test::CharacterStroke(U'a');
  EXPECT_FALSE(keys_->Send({a, control}));
  EXPECT_EQ(keys_->LastError(), "The character U+0001 cannot be typed");

  // More distinct characters in one string than there are spare codes.
  std::string many;
  for (char32_t c = 0x4E00; c < 0x4E00 + 200; ++c) AppendUtf8(c, many);
  EXPECT_FALSE(keys_->Send(Parsed(many)));
  EXPECT_NE(keys_->LastError().find("No spare key code"), std::string::npos);
  EXPECT_TRUE(log_.empty()) << log_.front();

  // The refused string gave away no codes: a short one still fits, and all codes are 8-bit.
  std::string some;
  for (char32_t c = 0x4E00; c < 0x4E00 + 100; ++c) AppendUtf8(c, some);
  ASSERT_TRUE(keys_->Send(Parsed(some))) << keys_->LastError();
  for (const std::string& request : log_) {
    if (request.rfind("down ", 0) == 0) {
      EXPECT_LE(std::stoul(request.substr(5)), 247u);
    }
  }
}

TEST_F(WaylandKeyInjectorFakeTest, KeysHeldWhenSendingFailsAreReleased) {
  log_.clear();
  keyboard_->FailAt(4);  // the modifiers after Control went down
  EXPECT_FALSE(keys_->Send(Parsed("+^(ab)")));
  EXPECT_EQ(keys_->LastError(), "broken");
  EXPECT_EQ(log_, (std::vector<std::string>{"down 42", "mods 1", "down 29", "mods 5", "up 29",
                                            "mods 1", "up 42", "mods 0", "flush"}))
      << "both keys are let go, the failed one first, and no modifier is left";
}

}  // namespace
}  // namespace kelvane
