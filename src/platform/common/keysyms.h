// Keysym numbers: the X11 protocol's names for what a key types, which XKB keymaps (and so
// every Wayland compositor) use too. Named keys and characters to keysyms, for the X11 and
// the Wayland key injectors alike.
#pragma once
#include <cstdint>

#include "platform/key_injector.h"

namespace kelvane {

// The keysym of a named key (modifiers give their left-hand key); 0 for none.
uint32_t KeysymOfNamedKey(NamedKey key);

// The Unicode keysym of a character, 0x1000000 + its code point, which every client
// understands. Tab, line feed, carriage return, backspace, escape and delete give their
// keys' keysyms. 0 for characters that cannot be typed: other control characters,
// surrogates, and beyond U+10FFFF.
uint32_t UnicodeKeysymOf(char32_t character);

// Keysyms below this are legacy (named) keysyms, from it on Unicode ones.
constexpr uint32_t kUnicodeKeysymBase = 0x1000000;

}  // namespace kelvane
