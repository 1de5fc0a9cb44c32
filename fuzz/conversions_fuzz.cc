// The conversions of configuration text, held to their contracts against each other: the
// integer conversions are the number rounded half to even and range-checked, a boolean read
// from a number is whether it is non-zero, a hex digit is what isxdigit says.
#include <cctype>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/conversions.h"

namespace {

// The whole number nearest to value, a half going to the even neighbour, if in [low, high].
std::optional<int64_t> RoundedInRange(double value, double low, double high) {
  std::fesetround(FE_TONEAREST);
  double rounded = std::nearbyint(value);
  if (!(rounded >= low && rounded <= high)) return std::nullopt;
  return static_cast<int64_t>(rounded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelvane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<double> number = TextToNumber(text);
  const std::optional<int16_t> i16 = TextToInt16(text);
  const std::optional<int32_t> i32 = TextToInt32(text);
  const std::optional<bool> flag = TextToBool(text);

  std::optional<int64_t> want16, want32;
  if (number) {
    want16 = RoundedInRange(*number, INT16_MIN, INT16_MAX);
    want32 = RoundedInRange(*number, INT32_MIN, INT32_MAX);
    if (RoundToInt16(*number) != i16) std::abort();
    if (!flag || *flag != (*number != 0)) std::abort();
  }
  if (i16.has_value() != want16.has_value() || (i16 && *i16 != *want16)) std::abort();
  if (i32.has_value() != want32.has_value() || (i32 && *i32 != *want32)) std::abort();

  for (char c : text) {
    int value = HexDigitValue(c);
    if ((value >= 0) != (std::isxdigit(static_cast<unsigned char>(c)) != 0) || value > 15) {
      std::abort();
    }
  }
  return 0;
}
