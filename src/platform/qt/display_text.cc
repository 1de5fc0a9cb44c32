// Decoding of the core's byte strings for display.
#include "platform/qt/display_text.h"

namespace kelvane {

// Each turn of the loop takes one character: the lead byte fixes how many continuation bytes
// follow and narrows the range of the first. An empty string is valid.
bool IsValidUtf8(const std::string& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the first continuation byte
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      if (c == 0xE0) lo = 0xA0;       // no overlong three-byte forms
      if (c == 0xED) hi = 0x9F;       // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      if (c == 0xF0) lo = 0x90;       // no overlong four-byte forms
      if (c == 0xF4) hi = 0x8F;       // nothing above U+10FFFF
    } else {
      // Stray continuation bytes, the overlong leads 0xC0 and 0xC1, and 0xF5 and above end here.
      return false;
    }
    // Keeps the reads below inside the string: with E2 82 at the end, n - i is 2 and extra is 2,
    // so the cut-off character is refused.
    if (n - i <= static_cast<size_t>(extra)) return false;
    for (int k = 1; k <= extra; ++k) {
      unsigned char d = p[i + k];
      unsigned char kLo = (k == 1) ? lo : 0x80;
      unsigned char kHi = (k == 1) ? hi : 0xBF;
      if (d < kLo || d > kHi) return false;
    }
    i += extra + 1;
  }
  return true;
}

std::string DisplayUtf8(const std::string& bytes) {
  // One bad byte turns the whole string to Latin-1, its valid sequences included.
  if (IsValidUtf8(bytes)) return bytes;
  std::string text;
  text.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      text.push_back(ch);
    } else {
      // Splits the code into its top two and low six bits: 0xE9 becomes C3 A9.
      text.push_back(static_cast<char>(0xC0 | (c >> 6)));
      text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return text;
}

}  // namespace kelvane
