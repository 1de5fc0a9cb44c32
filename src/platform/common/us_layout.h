// The keys of a US keyboard as Linux numbers them (evdev key codes, the same on every Linux
// input device and in a Wayland keymap less 8), and the characters each one types. Both the
// Wayland keymap and the kernel keyboard start from this layout.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/key_injector.h"

namespace kelvane {

// The evdev codes of the modifiers that KeyStroke names, which also type Shift levels.
constexpr uint16_t kEvdevLeftShift = 42;
constexpr uint16_t kEvdevLeftControl = 29;
constexpr uint16_t kEvdevLeftAlt = 56;

// A key of the layout that types characters: the one without Shift and the one with it.
struct LayoutCharacterKey {
  uint16_t code;
  char32_t lower;
  char32_t upper;
};

// Where a character is typed: the key and whether Shift must be held; code 0 when the
// layout cannot type it.
struct LayoutKey {
  uint16_t code = 0;
  bool withShift = false;
};

// The evdev code of a named key. Break is the Pause key (Ctrl+Pause on a PC keyboard).
uint16_t EvdevCodeOfNamedKey(NamedKey key);

// Every character key of the US layout (letters, digits, punctuation, space), in code order.
const std::vector<LayoutCharacterKey>& UsLayoutCharacterKeys();

// The key of a character on the US layout. Tab, line feed, carriage return, backspace,
// escape and delete give their keys; every other character outside printable ASCII has none.
LayoutKey UsLayoutKeyOf(char32_t character);

}  // namespace kelvane
