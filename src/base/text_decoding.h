// Reading the 8-bit texts of the configuration. INI files come in whatever encoding their
// author's editor wrote: UTF-8 is read as such, and a byte that does not start a valid UTF-8
// sequence is taken as the Latin-1 character of the same code, so no byte is ever lost or
// hidden. The key strings, the window search and the views all read text this one way.
#pragma once
#include <string>
#include <string_view>

namespace kelvane {

// Whether the bytes form valid UTF-8 (shortest forms only, no surrogates, at most U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// The code points of 8-bit text: UTF-8 where a byte starts a valid sequence, otherwise the
// byte itself as Latin-1. Never fails.
std::u32string DecodeUtf8OrLatin1(std::string_view text);

// The bytes as UTF-8 text for display: unchanged when they already are valid UTF-8,
// otherwise every byte read as the Latin-1 character of the same code. A text is taken as one
// whole: a single invalid sequence makes all of it Latin-1.
std::string DisplayUtf8(std::string_view bytes);

// One code point (at most U+10FFFF) appended to `out` in UTF-8.
void AppendUtf8(char32_t c, std::string& out);

}  // namespace kelvane
