// Keysyms of characters.
#include "platform/x11/x11_keysyms.h"

#include <X11/keysym.h>

#include "platform/common/keysyms.h"

namespace kelvane {

KeySym KeysymForCharacter(char32_t c) {
  KeySym unicode = UnicodeKeysymOf(c);
  if (unicode < kUnicodeKeysymBase) return unicode;  // a key, or NoSymbol
  if (c < 0x100) return static_cast<KeySym>(c);  // Latin-1 keysyms are the code points
  if (c == 0x20AC) return XK_EuroSign;
  return unicode;
}

}  // namespace kelvane
