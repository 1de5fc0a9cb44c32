// Turns the byte strings of the core into text a person can read. Names and messages come
// from the configuration file in whatever encoding it was written: UTF-8 is shown as such,
// anything that is not valid UTF-8 is taken as Latin-1, so no byte is ever lost or hidden.
#pragma once
#include <string>

namespace kelvane {

// The bytes as UTF-8 text: unchanged when they already are valid UTF-8, otherwise every
// byte read as the Latin-1 character of the same code.
std::string DisplayUtf8(const std::string& bytes);

// Whether the bytes form valid UTF-8 (shortest forms only, no surrogates, at most U+10FFFF).
bool IsValidUtf8(const std::string& bytes);

}  // namespace kelvane
