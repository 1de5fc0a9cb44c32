// Bytes as people read them: two upper-case hex digits each, separated by spaces.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane {

// "50 04 68"; the empty string for no bytes.
std::string HexBytes(std::string_view bytes);

// One byte as two upper-case hex digits.
std::string HexByte(uint8_t byte);

}  // namespace kelvane
