// The template parser on any text, and on the hex digits of it against a plain decoding:
// pieces of two digits (one at the end), each the byte of its value.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/conversions.h"
#include "messages/message_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelvane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string bytes = HexTemplateToBytes(text);
  if (bytes.size() > (text.size() + 1) / 2) std::abort();
  PieceValue(text);

  std::string digits;
  for (char c : text) {
    if (HexDigitValue(c) >= 0) digits += c;
  }
  std::string plain;
  for (size_t i = 0; i < digits.size(); i += 2) {
    int value = HexDigitValue(digits[i]);
    if (i + 1 < digits.size()) value = value * 16 + HexDigitValue(digits[i + 1]);
    plain += static_cast<char>(value);
  }
  if (HexTemplateToBytes(digits) != plain) std::abort();
  return 0;
}
