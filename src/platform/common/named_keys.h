// What every key injector knows of the keys: the whole list of named keys, the control
// characters of a key string that are typed as one of them, and how its messages name a
// character.
#pragma once
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>

#include "platform/key_injector.h"

namespace kelvane {

inline constexpr NamedKey kAllNamedKeys[] = {
    NamedKey::Shift,      NamedKey::Control,     NamedKey::Alt,      NamedKey::Enter,
    NamedKey::Tab,        NamedKey::Escape,      NamedKey::Backspace, NamedKey::Delete,
    NamedKey::Insert,     NamedKey::Home,        NamedKey::End,      NamedKey::PageUp,
    NamedKey::PageDown,   NamedKey::Up,          NamedKey::Down,     NamedKey::Left,
    NamedKey::Right,      NamedKey::F1,          NamedKey::F2,       NamedKey::F3,
    NamedKey::F4,         NamedKey::F5,          NamedKey::F6,       NamedKey::F7,
    NamedKey::F8,         NamedKey::F9,          NamedKey::F10,      NamedKey::F11,
    NamedKey::F12,        NamedKey::F13,         NamedKey::F14,      NamedKey::F15,
    NamedKey::F16,        NamedKey::Break,       NamedKey::CapsLock, NamedKey::NumLock,
    NamedKey::ScrollLock, NamedKey::PrintScreen, NamedKey::Help,
};
static_assert(std::size(kAllNamedKeys) == static_cast<size_t>(NamedKey::Help) + 1,
              "kAllNamedKeys lists every NamedKey");

// Tab, line feed and carriage return (Enter), backspace, escape and delete.
inline std::optional<NamedKey> NamedKeyOfControl(char32_t c) {
  switch (c) {
    case U'\t': return NamedKey::Tab;
    case U'\n':
    case U'\r': return NamedKey::Enter;
    case U'\b': return NamedKey::Backspace;
    case 0x1B: return NamedKey::Escape;
    case 0x7F: return NamedKey::Delete;
    default: return std::nullopt;
  }
}

// "U+00E9": the code point in hex, at least four digits, as characters are usually named.
inline std::string CodePointText(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

}  // namespace kelvane
