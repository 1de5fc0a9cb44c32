// Key strings and the key events a display's test client reports for them ("key KEYSYM
// MODIFIERS", one per key press), the same through every display's key injector: characters
// of the US layout, held modifiers, groups, repeats and named keys; and a key left pressed.
#pragma once
#include <string>
#include <vector>

#include "platform/key_injector.h"

namespace kelvane::test {

struct TypedCase {
  std::string keys;
  std::vector<std::string> events;  // what the client reports, one per key press
};

inline std::vector<TypedCase> LayoutTypedCases() {
  return {
      {"abc", {"key a -", "key b -", "key c -"}},
      {"A", {"key Shift_L -", "key A S"}},
      {"+(ab)", {"key Shift_L -", "key A S", "key B S"}},
      {"^a", {"key Control_L -", "key a C"}},
      {"%^x", {"key Alt_L -", "key Control_L A", "key x CA"}},
      {"{ENTER}~", {"key Return -", "key Return -"}},
      {"{LEFT 3}", {"key Left -", "key Left -", "key Left -"}},
      {"{{}{}}", {"key Shift_L -", "key braceleft S", "key Shift_L -", "key braceright S"}},
  };
}

// One Send that presses Shift and never lets it go: the injector lets it go at the end, so
// the key string typed next arrives unshifted.
inline std::vector<KeyStroke> ShiftLeftPressed() {
  KeyStroke press;
  press.action = KeyStroke::Action::Press;
  press.key = NamedKey::Shift;
  return {press};
}
// "b" typed after ShiftLeftPressed: the press itself, then b without Shift (were Shift still
// down, the client's end marker would arrive as "key F12 S" and never match).
inline TypedCase AfterShiftLeftPressed() { return {"b", {"key Shift_L -", "key b -"}}; }

}  // namespace kelvane::test
