// The bus checksum.
#include "kelvane_bus/checksum.h"

namespace kelvane {

uint8_t XorChecksum(std::string_view bytes) {
  uint8_t sum = 0;
  for (char c : bytes) sum ^= static_cast<uint8_t>(c);
  return sum;
}

}  // namespace kelvane
