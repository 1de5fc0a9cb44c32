// The configuration's 8-bit text as Windows shows and types it: UTF-8 when the bytes are
// valid UTF-8 (as editors of today write), otherwise the system's ANSI code page, which is
// what INI files written on Windows hold and what the private-profile functions return.
#pragma once
#include <string>
#include <string_view>

namespace kelvane {

// For the wide-character functions of the window and the message boxes.
std::wstring ConfigTextToWide(std::string_view bytes);

// For the keystrokes: the code points, a surrogate pair taken as one.
std::u32string ConfigTextToCodePoints(std::string_view bytes);

}  // namespace kelvane
