// The standard conversions of configuration text: to 16-bit and 32-bit signed integers and
// to booleans. A conversion that fails gives no value; callers decide what that means.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvane {

// The number a text stands for: decimal with an optional sign and fraction, or hexadecimal
// after "&H" (either case). Spaces and tabs around it are allowed. Empty or other text fails.
std::optional<double> TextToNumber(std::string_view text);

// TextToNumber rounded to the nearest whole number, a half to the even neighbour, and
// checked against the target's range.
std::optional<int16_t> TextToInt16(std::string_view text);
std::optional<int32_t> TextToInt32(std::string_view text);

// "True" or "False" in any letter case, or a number (0 false, any other true).
std::optional<bool> TextToBool(std::string_view text);

// The value of one hexadecimal digit (0-9, A-F, a-f), or -1 for any other character.
int HexDigitValue(char c);

// Rounds to the nearest whole number with halves to the even neighbour and checks the range
// of a 16-bit signed integer.
std::optional<int16_t> RoundToInt16(double value);

}  // namespace kelvane
