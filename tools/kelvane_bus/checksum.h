// The bus checksum: every frame ends with the XOR of all the bytes before it.
#pragma once
#include <cstdint>
#include <string_view>

namespace kelvane {

// XOR of every byte of `bytes`; 0 for no bytes.
uint8_t XorChecksum(std::string_view bytes);

}  // namespace kelvane
