// Bytes as hex text.
#include "base/hex_text.h"

namespace kelvane {

std::string HexByte(uint8_t byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // 0xA4 indexes 10, then 4, giving A4.
  return {kDigits[byte >> 4], kDigits[byte & 0x0F]};
}

std::string HexBytes(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    // Empty only before the first byte, so spaces fall only between bytes.
    if (!text.empty()) text += ' ';
    text += HexByte(static_cast<uint8_t>(c));
  }
  return text;
}

}  // namespace kelvane
