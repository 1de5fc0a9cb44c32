// The configuration's text in UTF-8 or the ANSI code page.
#include "platform/win32/config_text.h"

#include "base/text_decoding.h"
#include "platform/win32/windows_api.h"

namespace kelvane {

// Converts the bytes in one step to UTF-16 and builds the code points from that result, so both
// forms rest on one choice of code page, made for the whole text: a single invalid UTF-8 sequence
// sends all of it through the ANSI page.
std::wstring ConfigTextToWide(std::string_view bytes) {
  if (bytes.empty()) return {};
  const UINT codePage = IsValidUtf8(bytes) ? CP_UTF8 : CP_ACP;
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), length);
  return wide;
}

std::u32string ConfigTextToCodePoints(std::string_view bytes) {
  const std::wstring wide = ConfigTextToWide(bytes);
  std::u32string points;
  for (size_t i = 0; i < wide.size(); ++i) {
    const char32_t unit = static_cast<char16_t>(wide[i]);
    const bool pair = unit >= 0xD800 && unit < 0xDC00 && i + 1 < wide.size() &&
                      static_cast<char16_t>(wide[i + 1]) >= 0xDC00 &&
                      static_cast<char16_t>(wide[i + 1]) < 0xE000;
    if (pair) {
      const char32_t low = static_cast<char16_t>(wide[++i]);
      // The units D83D DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
      points.push_back(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    } else {
      // An unpaired surrogate passes through unchanged.
      points.push_back(unit);
    }
  }
  return points;
}

}  // namespace kelvane
