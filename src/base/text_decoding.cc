// UTF-8 with a Latin-1 fallback.
#include "base/text_decoding.h"

namespace kelvane {
namespace {

// Length of the valid UTF-8 sequence starting at `i`, with its code point, or 0.
size_t Utf8Sequence(std::string_view text, size_t i, char32_t& out) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  size_t length = 0;
  char32_t value = 0;
  // The smallest code point that needs this length, kept to detect overlong forms.
  char32_t minimum = 0;
  if (lead < 0x80) {
    out = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2; value = lead & 0x1F; minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3; value = lead & 0x0F; minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4; value = lead & 0x07; minimum = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    unsigned char next = byte(i + k);
    if ((next & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: C3 A9 starts as 3, then 3 * 64 + 0x29 = 0xE9.
    value = (value << 6) | (next & 0x3F);
  }
  // Surrogates and values past the Unicode range are refused too; C0 80 fails because it decodes
  // to 0, below 0x80.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  out = value;
  return length;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    char32_t c = 0;
    size_t length = Utf8Sequence(bytes, i, c);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::u32string DecodeUtf8OrLatin1(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char32_t c = 0;
    size_t length = Utf8Sequence(text, i, c);
    if (length == 0) {
      // Only this byte falls back, and decoding resumes at the next one: E9 41 gives U+00E9,
      // U+0041.
      out.push_back(static_cast<unsigned char>(text[i]));
      ++i;
    } else {
      out.push_back(c);
      i += length;
    }
  }
  return out;
}

// The caller must pass a valid code point: a surrogate would come out as bytes that IsValidUtf8
// rejects.
void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string DisplayUtf8(std::string_view bytes) {
  // Unlike DecodeUtf8OrLatin1, the fallback covers the whole text: one invalid byte turns the
  // bytes of valid sequences into Latin-1 characters as well.
  if (IsValidUtf8(bytes)) return std::string(bytes);
  std::string text;
  // Bytes from 0x80 up take two bytes each, so doubling is enough.
  text.reserve(bytes.size() * 2);
  for (char ch : bytes) AppendUtf8(static_cast<unsigned char>(ch), text);
  return text;
}

}  // namespace kelvane
