// SendKeys notation: turns a configured key string into the flat sequence of keystrokes that
// the key injector delivers. The whole string is checked before anything is typed, so a
// malformed string types nothing at all.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_injector.h"

namespace kelvane {

// Repeat counts ({KEY n}, {c n}) above this are refused as invalid.
constexpr int kSendKeysMaxRepeat = 1000;
// Groups nested deeper than this are refused as invalid.
constexpr int kSendKeysMaxNesting = 64;

// The strokes a key string describes, or nullopt when the string is invalid as a whole.
//
// The string is 8-bit text, read as UTF-8 and, for any byte that does not start a valid
// UTF-8 sequence, as Latin-1: "\xC3\xA9" and "\xE9" are both U+00E9.
//
// - A character without special meaning is a Tap of that character. "[" and "]" are
//   ordinary characters outside braces.
// - "~" is a Tap of ENTER.
// - "+", "^", "%" hold SHIFT, CTRL, ALT for the next key, brace or parenthesised group:
//   a Press before it and a Release after it. Several may be combined ("+^a"); they are
//   pressed in the order written and released in reverse order. A modifier that is already
//   held (by an enclosing group or written twice) is not pressed again.
// - "(" ... ")" groups keys under the modifiers written before it; a group may be nested.
// - "{NAME}" is a named key: ENTER, TAB, ESC, BACKSPACE (BS, BKSP), DELETE (DEL),
//   INSERT (INS), HOME, END, PGUP, PGDN, UP, DOWN, LEFT, RIGHT, F1 to F16, BREAK,
//   CAPSLOCK, NUMLOCK, SCROLLLOCK, PRTSC, HELP, in any letter case.
// - "{c}" with a single character c types c itself, so "{+}", "{^}", "{%}", "{~}", "{(}",
//   "{)}", "{[}", "{]}", "{{}" and "{}}" type those characters.
// - "{NAME n}" and "{c n}" repeat the key n times (decimal digits, 0 to 1000); 0 types
//   nothing. Modifiers written before a repeat are held around all of its taps.
//
// Invalid, and so nullopt: an unbalanced "(", ")", "{" or "}"; an empty group "()"; an
// empty brace "{}"; an unknown key name; a count that is missing, not all digits or above
// 1000; a modifier with nothing after it (at the end, or before ")"); nesting deeper than 64.
// The empty string is valid and gives no strokes.
// `keys` is 8-bit text, read as UTF-8 with a byte outside it taken as Latin-1.
std::optional<std::vector<KeyStroke>> ParseSendKeys(std::string_view keys);
// The same for text already decoded (Platform::decodeConfigText).
std::optional<std::vector<KeyStroke>> ParseSendKeys(std::u32string keys);

}  // namespace kelvane
