// The US layout's keys. The numbers are the kernel's key codes, a stable interface.
#include "platform/common/us_layout.h"

#include "platform/common/named_keys.h"

namespace kelvane {

// F11 and F12 need cases of their own because their codes, 87 and 88, do not continue the run that
// F1 to F10 form.
uint16_t EvdevCodeOfNamedKey(NamedKey key) {
  switch (key) {
    case NamedKey::Shift: return kEvdevLeftShift;
    case NamedKey::Control: return kEvdevLeftControl;
    case NamedKey::Alt: return kEvdevLeftAlt;
    case NamedKey::Enter: return 28;
    case NamedKey::Tab: return 15;
    case NamedKey::Escape: return 1;
    case NamedKey::Backspace: return 14;
    case NamedKey::Delete: return 111;
    case NamedKey::Insert: return 110;
    case NamedKey::Home: return 102;
    case NamedKey::End: return 107;
    case NamedKey::PageUp: return 104;
    case NamedKey::PageDown: return 109;
    case NamedKey::Up: return 103;
    case NamedKey::Down: return 108;
    case NamedKey::Left: return 105;
    case NamedKey::Right: return 106;
    case NamedKey::F11: return 87;
    case NamedKey::F12: return 88;
    case NamedKey::Break: return 119;
    case NamedKey::CapsLock: return 58;
    case NamedKey::NumLock: return 69;
    case NamedKey::ScrollLock: return 70;
    case NamedKey::PrintScreen: return 99;
    case NamedKey::Help: return 138;
    default: break;
  }
  // F1 to F10 and F13 to F16 run in order in both the enumeration and the kernel's codes.
  int offset = static_cast<int>(key) - static_cast<int>(NamedKey::F1);
  // F1 has offset 0 and gives 59, F10 has offset 9 and gives 68. Inserting a key among F1 to F16
  // in NamedKey would shift these results.
  if (offset >= 0 && offset < 10) return static_cast<uint16_t>(59 + offset);
  // F13 has offset 12 and gives 183, F16 has offset 15 and gives 186.
  if (offset >= 12 && offset < 16) return static_cast<uint16_t>(183 + offset - 12);
  // A key added to NamedKey without a case above ends here, with the 0 that LayoutKey uses for no
  // key.
  return 0;
}

const std::vector<LayoutCharacterKey>& UsLayoutCharacterKeys() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const std::vector<LayoutCharacterKey> keys{
      {2, U'1', U'!'},   {3, U'2', U'@'},   {4, U'3', U'#'},   {5, U'4', U'$'},
      {6, U'5', U'%'},   {7, U'6', U'^'},   {8, U'7', U'&'},   {9, U'8', U'*'},
      {10, U'9', U'('},  {11, U'0', U')'},  {12, U'-', U'_'},  {13, U'=', U'+'},
      {16, U'q', U'Q'},  {17, U'w', U'W'},  {18, U'e', U'E'},  {19, U'r', U'R'},
      {20, U't', U'T'},  {21, U'y', U'Y'},  {22, U'u', U'U'},  {23, U'i', U'I'},
      {24, U'o', U'O'},  {25, U'p', U'P'},  {26, U'[', U'{'},  {27, U']', U'}'},
      {30, U'a', U'A'},  {31, U's', U'S'},  {32, U'd', U'D'},  {33, U'f', U'F'},
      {34, U'g', U'G'},  {35, U'h', U'H'},  {36, U'j', U'J'},  {37, U'k', U'K'},
      {38, U'l', U'L'},  {39, U';', U':'},  {40, U'\'', U'"'}, {41, U'`', U'~'},
      {43, U'\\', U'|'}, {44, U'z', U'Z'},  {45, U'x', U'X'},  {46, U'c', U'C'},
      {47, U'v', U'V'},  {48, U'b', U'B'},  {49, U'n', U'N'},  {50, U'm', U'M'},
      {51, U',', U'<'},  {52, U'.', U'>'},  {53, U'/', U'?'},  {57, U' ', U' '},
  };
  return keys;
}

LayoutKey UsLayoutKeyOf(char32_t character) {
  // Control characters are asked for first because the table holds none of them; their keys are
  // tapped without Shift.
  if (auto key = NamedKeyOfControl(character)) return {EvdevCodeOfNamedKey(*key), false};
  for (const LayoutCharacterKey& key : UsLayoutCharacterKeys()) {
    // The unshifted character is compared first, which matters for the space: both its levels are
    // the same, and it must come out as key 57 without Shift. 'a' gives key 30 without Shift, 'A'
    // the same key with it.
    if (key.lower == character) return {key.code, false};
    if (key.upper == character) return {key.code, true};
  }
  return {};
}

}  // namespace kelvane
