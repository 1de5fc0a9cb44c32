// Keysyms of named keys and characters.
#include "platform/x11/x11_keysyms.h"

#include <X11/keysym.h>

namespace kelvane {

KeySym KeysymForNamedKey(NamedKey key) {
  switch (key) {
    case NamedKey::Shift: return XK_Shift_L;
    case NamedKey::Control: return XK_Control_L;
    case NamedKey::Alt: return XK_Alt_L;
    case NamedKey::Enter: return XK_Return;
    case NamedKey::Tab: return XK_Tab;
    case NamedKey::Escape: return XK_Escape;
    case NamedKey::Backspace: return XK_BackSpace;
    case NamedKey::Delete: return XK_Delete;
    case NamedKey::Insert: return XK_Insert;
    case NamedKey::Home: return XK_Home;
    case NamedKey::End: return XK_End;
    case NamedKey::PageUp: return XK_Prior;
    case NamedKey::PageDown: return XK_Next;
    case NamedKey::Up: return XK_Up;
    case NamedKey::Down: return XK_Down;
    case NamedKey::Left: return XK_Left;
    case NamedKey::Right: return XK_Right;
    case NamedKey::Break: return XK_Break;
    case NamedKey::CapsLock: return XK_Caps_Lock;
    case NamedKey::NumLock: return XK_Num_Lock;
    case NamedKey::ScrollLock: return XK_Scroll_Lock;
    case NamedKey::PrintScreen: return XK_Print;
    case NamedKey::Help: return XK_Help;
    default: break;
  }
  // F1 to F16: the enumerators and the keysyms both run in order.
  int offset = static_cast<int>(key) - static_cast<int>(NamedKey::F1);
  if (offset >= 0 && offset < 16) return XK_F1 + static_cast<KeySym>(offset);
  return NoSymbol;
}

KeySym UnicodeKeysymForCharacter(char32_t c) {
  switch (c) {
    case U'\t': return XK_Tab;
    case U'\n':
    case U'\r': return XK_Return;
    case U'\b': return XK_BackSpace;
    case 0x1B: return XK_Escape;
    case 0x7F: return XK_Delete;
    default: break;
  }
  if (c < 0x20 || (c >= 0x80 && c < 0xA0)) return NoSymbol;
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return NoSymbol;
  return 0x1000000 + static_cast<KeySym>(c);
}

KeySym KeysymForCharacter(char32_t c) {
  KeySym unicode = UnicodeKeysymForCharacter(c);
  if (unicode < 0x1000000) return unicode;  // a key, or NoSymbol
  if (c < 0x100) return static_cast<KeySym>(c);  // Latin-1 keysyms are the code points
  if (c == 0x20AC) return XK_EuroSign;
  return unicode;
}

}  // namespace kelvane
