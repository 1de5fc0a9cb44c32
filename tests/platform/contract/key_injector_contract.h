// What every display's key injector does for a target window, whatever the display: one suite
// run on each injector whose target reports the key events it received, one per key press, as
// "key KEYSYM MODIFIERS" (the X11 and Wayland test clients). Characters of the US layout, held
// modifiers, groups, repeats, named keys, characters beyond the layout, a key left pressed
// and a character that has no key arrive alike. A platform supplies a subject: the injector and a focused target.
// Each platform's test file instantiates the suite with its subjects:
//   INSTANTIATE_TYPED_TEST_SUITE_P(Wayland, KeyInjectorContract, SwayKeySubject);
#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/sendkeys.h"
#include "platform/key_injector.h"

namespace kelvane {

// An injector under test and the target that has the keyboard focus. Made once a test.
class KeyTargetSubject {
 public:
  virtual ~KeyTargetSubject() = default;
  // Empty when the display and the target run; otherwise why not, and the test skips.
  virtual std::string Unavailable() = 0;
  virtual KeyInjector& keys() = 0;
  // Why the injector's last Send failed.
  virtual std::string LastError() = 0;
  // The target's key events up to (not including) the first that equals `marker`; nullopt
  // when it did not come in time.
  virtual std::optional<std::vector<std::string>> EventsUntil(const std::string& marker) = 0;
};

namespace test {

struct TypedCase {
  std::string keys;
  std::vector<std::string> events;  // what the target reports, one per key press
};

// A stroke that types the character `c`.
inline KeyStroke CharacterStroke(char32_t c) {
  KeyStroke stroke;
  stroke.isCharacter = true;
  stroke.character = c;
  return stroke;
}

// Types `keys` (Send is expected to answer `expectSent`), then F12 as a marker, and returns
// what the target received before the marker.
inline std::vector<std::string> TypeAndReadBack(KeyTargetSubject& subject,
                                                const std::string& keys,
                                                bool expectSent = true) {
  auto strokes = ParseSendKeys(keys);
  EXPECT_TRUE(strokes.has_value()) << keys;
  if (!strokes) return {};
  EXPECT_EQ(subject.keys().Send(*strokes), expectSent) << keys << ": " << subject.LastError();
  auto marker = ParseSendKeys("{F12}");
  EXPECT_TRUE(subject.keys().Send(*marker)) << subject.LastError();
  auto lines = subject.EventsUntil("key F12 -");
  EXPECT_TRUE(lines.has_value()) << "the marker never arrived after " << keys;
  return lines.value_or(std::vector<std::string>{});
}

}  // namespace test

// A test over one subject: skipped when the subject cannot run; types and reads back.
template <typename Subject>
class KeyTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = subject_.Unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
  }
  std::vector<std::string> Type(const std::string& keys, bool expectSent = true) {
    return test::TypeAndReadBack(subject_, keys, expectSent);
  }

  Subject subject_;
};

template <typename Subject>
class KeyInjectorContract : public KeyTargetTest<Subject> {};

TYPED_TEST_SUITE_P(KeyInjectorContract);

TYPED_TEST_P(KeyInjectorContract, KeyStringsArriveAsTheRightKeysAndModifiers) {
  const test::TypedCase cases[] = {
      {"abc", {"key a -", "key b -", "key c -"}},
      {"A", {"key Shift_L -", "key A S"}},
      {"+(ab)", {"key Shift_L -", "key A S", "key B S"}},
      {"^a", {"key Control_L -", "key a C"}},
      {"%^x", {"key Alt_L -", "key Control_L A", "key x CA"}},
      {"{ENTER}~", {"key Return -", "key Return -"}},
      {"{LEFT 3}", {"key Left -", "key Left -", "key Left -"}},
      {"{{}{}}", {"key Shift_L -", "key braceleft S", "key Shift_L -", "key braceright S"}},
      {"{TAB}{ESC}{BS}{DEL}{HOME}{PGDN}",
       {"key Tab -", "key Escape -", "key BackSpace -", "key Delete -", "key Home -",
        "key Next -"}},
      {"{F13}", {"key F13 -"}},
      // Not on the US layout: each display types them on a key it lends them.
      {"\xC3\xA9", {"key eacute -"}},
      {"\xE2\x82\xAC", {"key EuroSign -"}},
  };
  for (const test::TypedCase& c : cases) {
    EXPECT_EQ(this->Type(c.keys), c.events) << "typing " << c.keys;
  }
}

// One Send that presses Shift and never lets it go: the injector lets it go at the end, so
// the key string typed next arrives unshifted (were Shift still down, the marker would
// arrive as "key F12 S" and never match).
TYPED_TEST_P(KeyInjectorContract, AKeyLeftPressedIsLetGo) {
  KeyStroke press;
  press.action = KeyStroke::Action::Press;
  press.key = NamedKey::Shift;
  ASSERT_TRUE(this->subject_.keys().Send({press})) << this->subject_.LastError();
  EXPECT_EQ(this->Type("b"), (std::vector<std::string>{"key Shift_L -", "key b -"}));
}

// A control character has no key: the Send is refused with the reason before any stroke,
// and nothing of it arrives.
TYPED_TEST_P(KeyInjectorContract, AStrokeThatCannotBeTypedTypesNothing) {
  const KeyStroke a = test::CharacterStroke(U'a');
  EXPECT_FALSE(this->subject_.keys().Send({a, test::CharacterStroke(0x01), a}));
  EXPECT_FALSE(this->subject_.LastError().empty());
  auto lines = this->Type("");
  EXPECT_TRUE(lines.empty()) << lines.front();
}

REGISTER_TYPED_TEST_SUITE_P(KeyInjectorContract, KeyStringsArriveAsTheRightKeysAndModifiers,
                            AKeyLeftPressedIsLetGo, AStrokeThatCannotBeTypedTypesNothing);

}  // namespace kelvane
