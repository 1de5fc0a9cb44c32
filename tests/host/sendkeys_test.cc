// Key strings in SendKeys notation and the strokes they stand for; malformed strings give
// nothing at all.
#include "host/sendkeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvane {
namespace {

using Action = KeyStroke::Action;

// Runs ParseSendKeys over two tables: a well-formed string must give an exact list of strokes, and
// a malformed one must give an empty optional even when its beginning is good. The small builders
// spell out the expected strokes, with a modifier written as a press and a release around the
// strokes it covers. Describe turns stroke lists into text for failure messages only. A last test
// probes the nesting limit from both sides.
KeyStroke Ch(char32_t c) {
  KeyStroke s;
  s.isCharacter = true;
  s.character = c;
  return s;
}
// The default action suits keys struck by themselves; Down and Up pass the other two actions for
// modifiers that stay held across other strokes.
KeyStroke Key(NamedKey k, Action a = Action::Tap) {
  KeyStroke s;
  s.action = a;
  s.key = k;
  return s;
}
KeyStroke Down(NamedKey k) { return Key(k, Action::Press); }
KeyStroke Up(NamedKey k) { return Key(k, Action::Release); }

// The count must not be negative, since the cast to size_t would turn it into a huge length.
std::vector<KeyStroke> Repeat(const KeyStroke& s, int n) {
  return std::vector<KeyStroke>(static_cast<size_t>(n), s);
}

// Readable form for failure messages.
std::string Describe(const std::vector<KeyStroke>& strokes) {
  std::string out;
  for (const KeyStroke& s : strokes) {
    out += s.action == Action::Tap ? "tap:" : s.action == Action::Press ? "press:" : "release:";
    if (s.isCharacter) {
      out += "U+" + std::to_string(static_cast<uint32_t>(s.character));
    } else {
      // A named key appears as its enumerator's number, so a message has to be read against the
      // declaration of NamedKey.
      out += "key" + std::to_string(static_cast<int>(s.key));
    }
    out += ' ';
  }
  return out;
}

struct ValidCase {
  std::string keys;
  std::vector<KeyStroke> strokes;
};

class SendKeysValid : public testing::TestWithParam<ValidCase> {};

TEST_P(SendKeysValid, GivesTheStrokes) {
  const ValidCase& c = GetParam();
  auto parsed = ParseSendKeys(c.keys);
  // Must be an ASSERT: the next check dereferences the optional, which is undefined when it is
  // empty.
  ASSERT_TRUE(parsed.has_value()) << "rejected: " << c.keys;
  EXPECT_EQ(*parsed, c.strokes) << c.keys << " gave " << Describe(*parsed) << " instead of "
                                << Describe(c.strokes);
}

// Short names keep the press and release pairs in the table readable.
const NamedKey S = NamedKey::Shift, C = NamedKey::Control, A = NamedKey::Alt;

// A modifier covers just the next key or group, and nested ones are released in reverse order:
// "^(a+(bc))d" presses Control, taps a, presses Shift, taps b and c, releases Shift, then Control,
// and taps d with nothing held. In braces the first character is taken as the key even if it is a
// brace or a space, so "{} 2}" is two closing braces and "{  2}" two spaces. A count of 0 gives no
// stroke. In "\xE9\xC3\xA9" the first byte has no valid continuation and stands alone, while the
// other two decode together to the same character.
INSTANTIATE_TEST_SUITE_P(
    Table, SendKeysValid,
    testing::Values(
        ValidCase{"", {}},
        ValidCase{"abc", {Ch('a'), Ch('b'), Ch('c')}},
        ValidCase{"A 1", {Ch('A'), Ch(' '), Ch('1')}},
        ValidCase{"[x]", {Ch('['), Ch('x'), Ch(']')}},
        ValidCase{"~", {Key(NamedKey::Enter)}},
        ValidCase{"a~b", {Ch('a'), Key(NamedKey::Enter), Ch('b')}},
        ValidCase{"+a", {Down(S), Ch('a'), Up(S)}},
        ValidCase{"^c", {Down(C), Ch('c'), Up(C)}},
        ValidCase{"%f", {Down(A), Ch('f'), Up(A)}},
        ValidCase{"+ab", {Down(S), Ch('a'), Up(S), Ch('b')}},
        ValidCase{"+^a", {Down(S), Down(C), Ch('a'), Up(C), Up(S)}},
        ValidCase{"%^+x", {Down(A), Down(C), Down(S), Ch('x'), Up(S), Up(C), Up(A)}},
        ValidCase{"+(ab)", {Down(S), Ch('a'), Ch('b'), Up(S)}},
        ValidCase{"^(a+(bc))d",
                  {Down(C), Ch('a'), Down(S), Ch('b'), Ch('c'), Up(S), Up(C), Ch('d')}},
        // A modifier already held is neither pressed again nor released early.
        ValidCase{"+(a+b)c", {Down(S), Ch('a'), Ch('b'), Up(S), Ch('c')}},
        ValidCase{"++a", {Down(S), Ch('a'), Up(S)}},
        ValidCase{"(ab)", {Ch('a'), Ch('b')}},
        ValidCase{"+~", {Down(S), Key(NamedKey::Enter), Up(S)}},
        ValidCase{"{ENTER}", {Key(NamedKey::Enter)}},
        ValidCase{"{enter}{Tab}{esc}",
                  {Key(NamedKey::Enter), Key(NamedKey::Tab), Key(NamedKey::Escape)}},
        ValidCase{"{BACKSPACE}{BS}{bksp}",
                  {Key(NamedKey::Backspace), Key(NamedKey::Backspace),
                   Key(NamedKey::Backspace)}},
        ValidCase{"{DELETE}{del}{INSERT}{Ins}",
                  {Key(NamedKey::Delete), Key(NamedKey::Delete), Key(NamedKey::Insert),
                   Key(NamedKey::Insert)}},
        ValidCase{"{HOME}{END}{PGUP}{PGDN}",
                  {Key(NamedKey::Home), Key(NamedKey::End), Key(NamedKey::PageUp),
                   Key(NamedKey::PageDown)}},
        ValidCase{"{UP}{DOWN}{LEFT}{RIGHT}",
                  {Key(NamedKey::Up), Key(NamedKey::Down), Key(NamedKey::Left),
                   Key(NamedKey::Right)}},
        ValidCase{"{F1}{f9}{F10}{F16}",
                  {Key(NamedKey::F1), Key(NamedKey::F9), Key(NamedKey::F10),
                   Key(NamedKey::F16)}},
        ValidCase{"{BREAK}{CAPSLOCK}{NUMLOCK}{SCROLLLOCK}{PRTSC}{HELP}",
                  {Key(NamedKey::Break), Key(NamedKey::CapsLock), Key(NamedKey::NumLock),
                   Key(NamedKey::ScrollLock), Key(NamedKey::PrintScreen),
                   Key(NamedKey::Help)}},
        ValidCase{"{+}{^}{%}{~}", {Ch('+'), Ch('^'), Ch('%'), Ch('~')}},
        ValidCase{"{(}{)}{[}{]}{{}{}}",
                  {Ch('('), Ch(')'), Ch('['), Ch(']'), Ch('{'), Ch('}')}},
        ValidCase{"{a}{ }", {Ch('a'), Ch(' ')}},
        ValidCase{"{LEFT 3}", Repeat(Key(NamedKey::Left), 3)},
        ValidCase{"{x 4}", Repeat(Ch('x'), 4)},
        ValidCase{"{} 2}{{ 2}", {Ch('}'), Ch('}'), Ch('{'), Ch('{')}},
        ValidCase{"{  2}", Repeat(Ch(' '), 2)},
        ValidCase{"{TAB 0}z", {Ch('z')}},
        ValidCase{"{a 007}", Repeat(Ch('a'), 7)},
        ValidCase{"{b 1000}", Repeat(Ch('b'), 1000)},
        ValidCase{"+{LEFT 2}", {Down(S), Key(NamedKey::Left), Key(NamedKey::Left), Up(S)}},
        ValidCase{"^{F4}", {Down(C), Key(NamedKey::F4), Up(C)}},
        // UTF-8 and Latin-1 spellings of the same character, alone and mixed.
        ValidCase{"\xC3\xA9", {Ch(0xE9)}},
        ValidCase{"\xE9", {Ch(0xE9)}},
        ValidCase{"\xE9\xC3\xA9", {Ch(0xE9), Ch(0xE9)}},
        ValidCase{"\xE2\x82\xAC", {Ch(0x20AC)}},
        ValidCase{"\xF0\x9F\x98\x80", {Ch(0x1F600)}},
        ValidCase{"{\xC3\xA9 2}", Repeat(Ch(0xE9), 2)},
        // Not UTF-8 (overlong, surrogate, truncated): each byte is a Latin-1 character.
        ValidCase{"\xC0\xAF", {Ch(0xC0), Ch(0xAF)}},
        ValidCase{"\xED\xA0\x80", {Ch(0xED), Ch(0xA0), Ch(0x80)}},
        ValidCase{"\xE2\x82", {Ch(0xE2), Ch(0x82)}}));

class SendKeysInvalid : public testing::TestWithParam<std::string> {};

// The dereference in the message is sound because the streamed operands are evaluated only when
// the expectation fails, which is when a value is present.
TEST_P(SendKeysInvalid, IsRejectedAsAWhole) {
  auto parsed = ParseSendKeys(GetParam());
  EXPECT_FALSE(parsed.has_value()) << GetParam() << " gave " << Describe(*parsed);
}

// Several entries sit just past an accepted one: F17 after F16, a count of 1001 after 1000, and "{
// 3}" with one space where "{  2}" has a key and a separator. A modifier needs something to act
// on, so "+" at the end and "(a+)" both fail. The count 99999999999 does not fit in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Table, SendKeysInvalid,
    testing::Values("(", ")", "{", "}", "ab)", "(ab", "a(b(c)", "()", "+()", "{}",
                    "{ENTER", "abc{", "a}b", "{a}}", "{ENTRE}", "{F17}", "{F0}", "{ab}",
                    "{LEFT x}", "{LEFT }", "{LEFT -1}", "{LEFT 3 }", "{LEFT 1001}",
                    "{a 99999999999}", "{ 3}", "+", "abc^", "%+", "(a+)", "x(^)",
                    "good text then {BAD}"));

// Both strings are balanced and differ only in depth, so the second can be refused for nothing but
// its nesting.
TEST(SendKeys, RefusesNestingBeyondTheLimit) {
  std::string ok(kSendKeysMaxNesting, '(');
  ok += 'a';
  ok += std::string(kSendKeysMaxNesting, ')');
  auto parsed = ParseSendKeys(ok);
  ASSERT_TRUE(parsed.has_value());
  // Groups without a modifier add no strokes, so however many surround it, a single tap remains.
  EXPECT_EQ(*parsed, std::vector<KeyStroke>{Ch('a')});

  // One level more than the limit is enough to lose the whole string, including the valid key
  // inside.
  std::string deep(kSendKeysMaxNesting + 1, '(');
  deep += 'a';
  deep += std::string(kSendKeysMaxNesting + 1, ')');
  EXPECT_FALSE(ParseSendKeys(deep).has_value());
}

}  // namespace
}  // namespace kelvane
