// The X keysyms that type the characters of a keystroke sequence (named keys and Unicode
// keysyms: platform/common/keysyms.h).
#pragma once
#include <X11/X.h>

namespace kelvane {

// The keysym that types a character: the legacy keysym where one exists (Latin-1, and a
// few others such as the euro sign), else the Unicode keysym 0x1000000 + code point.
// Tab, line feed, carriage return, backspace, escape and delete give their keys. NoSymbol
// for characters that cannot be typed (other control characters, surrogates, beyond
// U+10FFFF).
KeySym KeysymForCharacter(char32_t character);

}  // namespace kelvane
