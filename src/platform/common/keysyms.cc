// Keysym numbers, as the X11 protocol defines them (keysymdef.h).
#include "platform/common/keysyms.h"

#include "platform/common/named_keys.h"

namespace kelvane {

// Maps named keys and characters to keysym numbers, with 0 as the answer when there is none. A
// character that stands for a named key goes through the named-key table, so a tab in a string and
// the Tab key both give 0xff09. Other characters that can be typed get a number computed from
// their code point.
uint32_t KeysymOfNamedKey(NamedKey key) {
  switch (key) {
    case NamedKey::Shift: return 0xffe1;      // Shift_L
    case NamedKey::Control: return 0xffe3;    // Control_L
    case NamedKey::Alt: return 0xffe9;        // Alt_L
    case NamedKey::Enter: return 0xff0d;      // Return
    case NamedKey::Tab: return 0xff09;
    case NamedKey::Escape: return 0xff1b;
    case NamedKey::Backspace: return 0xff08;
    case NamedKey::Delete: return 0xffff;
    case NamedKey::Insert: return 0xff63;
    case NamedKey::Home: return 0xff50;
    case NamedKey::End: return 0xff57;
    case NamedKey::PageUp: return 0xff55;     // Prior
    case NamedKey::PageDown: return 0xff56;   // Next
    case NamedKey::Up: return 0xff52;
    case NamedKey::Down: return 0xff54;
    case NamedKey::Left: return 0xff51;
    case NamedKey::Right: return 0xff53;
    case NamedKey::Break: return 0xff6b;
    case NamedKey::CapsLock: return 0xffe5;
    case NamedKey::NumLock: return 0xff7f;
    case NamedKey::ScrollLock: return 0xff14;
    case NamedKey::PrintScreen: return 0xff61;  // Print
    case NamedKey::Help: return 0xff6a;
    default: break;
  }
  // F1 to F16: the enumerators and the keysyms both run in order.
  int offset = static_cast<int>(key) - static_cast<int>(NamedKey::F1);
  // F1 has offset 0 and gives 0xffbe, F16 has offset 15 and gives 0xffcd.
  if (offset >= 0 && offset < 16) return 0xffbe + static_cast<uint32_t>(offset);
  return 0;
}

uint32_t UnicodeKeysymOf(char32_t c) {
  // Must come before the range checks, which would turn tab or escape into 0 and let 0x7F through
  // as a Unicode keysym.
  if (auto key = NamedKeyOfControl(c)) return KeysymOfNamedKey(*key);
  if (c < 0x20 || (c >= 0x80 && c < 0xA0)) return 0;
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return 0;
  // For example, U+00E9 gives 0x10000E9.
  return kUnicodeKeysymBase + static_cast<uint32_t>(c);
}

}  // namespace kelvane
