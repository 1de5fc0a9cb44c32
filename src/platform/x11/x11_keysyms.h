// The X keysyms that type the keys and characters of a keystroke sequence.
#pragma once
#include <X11/X.h>

#include "platform/key_injector.h"

namespace kelvane {

// The keysym of a named key (modifiers give their left-hand key).
KeySym KeysymForNamedKey(NamedKey key);

// The keysym that types a character: the legacy keysym where one exists (Latin-1, and a
// few others such as the euro sign), else the Unicode keysym 0x1000000 + code point.
// Tab, line feed, carriage return, backspace, escape and delete give their keys. NoSymbol
// for characters that cannot be typed (other control characters, surrogates, beyond
// U+10FFFF).
KeySym KeysymForCharacter(char32_t character);

// The Unicode keysym of a character, which every client understands even where a legacy
// keysym exists; NoSymbol where KeysymForCharacter gives NoSymbol.
KeySym UnicodeKeysymForCharacter(char32_t character);

}  // namespace kelvane
