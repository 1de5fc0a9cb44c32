// Strokes as key events: Shift added for Shift-level characters only where it is not held,
// releases of keys never pressed dropped, keys left down released; and delivery that lets go
// of every held key when one event cannot be delivered.
#include "platform/common/key_events.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

// Covers the two stages of typing: KeyEventsFor turns strokes and their resolved keys into presses
// and releases, and DeliverKeyEvents hands those to a callback that reports whether each one got
// through. Both results are compared as text, where "+42 -42" is a press and a release of code 42,
// the code passed in as Shift.
constexpr uint32_t kShift = 42;

KeyStroke Stroke(KeyStroke::Action action) {
  KeyStroke stroke;
  stroke.action = action;
  return stroke;
}

std::string Text(const std::vector<KeyEvent>& events) {
  std::string out;
  for (const KeyEvent& e : events) {
    out += (out.empty() ? "" : " ") + std::string(e.pressed ? "+" : "-") + std::to_string(e.code);
  }
  return out;
}

TEST(KeyEventsForTest, Cases) {
  using A = KeyStroke::Action;
  struct Case {
    const char* what;
    // The flag beside each key code says that the character needs Shift.
    std::vector<std::pair<A, ResolvedKey>> strokes;
    const char* events;
  };
  const std::vector<Case> cases{
      {"a tap", {{A::Tap, {30, false}}}, "+30 -30"},
      {"a Shift-level tap", {{A::Tap, {30, true}}}, "+42 +30 -30 -42"},
      {"Shift held by the string is not pressed again",
       {{A::Press, {kShift, false}}, {A::Tap, {30, true}}, {A::Release, {kShift, false}}},
       "+42 +30 -30 -42"},
      {"a release of a key never pressed", {{A::Release, {29, false}}, {A::Tap, {2, false}}},
       "+2 -2"},
      {"keys left down, the last pressed first",
       {{A::Press, {29, false}}, {A::Press, {56, false}}}, "+29 +56 -56 -29"},
      {"a held Shift-level character takes its Shift with it",
       {{A::Press, {30, true}}, {A::Release, {30, true}}}, "+42 +30 -30 -42"},
  };
  for (const Case& c : cases) {
    std::vector<KeyStroke> strokes;
    std::vector<ResolvedKey> keys;
    // The two lists run in parallel: keys[i] belongs to strokes[i], so both must grow together.
    // The stroke carries just its action, since the code comes from the resolved key.
    for (const auto& [action, key] : c.strokes) {
      strokes.push_back(Stroke(action));
      keys.push_back(key);
    }
    EXPECT_EQ(Text(KeyEventsFor(strokes, keys, kShift)), c.events) << c.what;
  }
}

TEST(DeliverKeyEventsTest, AFailureLetsGoOfEveryHeldKey) {
  const std::vector<KeyEvent> events{{42, true}, {29, true}, {30, true}, {30, false},
                                     {29, false}, {42, false}};
  std::vector<KeyEvent> delivered;
  size_t calls = 0;
  auto failThird = [&](const KeyEvent& e) {
    delivered.push_back(e);
    // Just the third call, the press of 30, reports failure; the releases that follow succeed.
    return ++calls != 3;
  };
  EXPECT_FALSE(DeliverKeyEvents(events, failThird));
  // Keys are let go in the reverse order of their presses, which here gives the same text as the
  // full list, so the false result is what tells the failure apart.
  EXPECT_EQ(Text(delivered), "+42 +29 +30 -30 -29 -42") << "the failed press is let go too";

  delivered.clear();
  EXPECT_TRUE(DeliverKeyEvents(events, [&](const KeyEvent& e) {
    delivered.push_back(e);
    return true;
  }));
  EXPECT_EQ(delivered, events);
}

}  // namespace
}  // namespace kelvane
