// Conversions of configuration text to numbers and booleans.
#include "config/conversions.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kelvane {
namespace {

// Text becomes a double first and a narrower type afterwards, so decimal and hexadecimal input
// share one rounding and one range check. TextToNumber trims the text and picks the parser by its
// prefix; the integer conversions pass its result to RoundToInt, and TextToBool tries its two
// words before a number. A failure at any step travels up as an empty optional.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Digits after "&H": leading zeros aside at most 8, so the value stays exact; more is out
// of every range here.
std::optional<double> HexToNumber(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  size_t zeros = digits.find_first_not_of('0');
  // Digits that are all zeros leave nothing significant, and the loop then yields 0.
  std::string_view significant = zeros == std::string_view::npos ? std::string_view() : digits.substr(zeros);
  if (significant.size() > 8) return std::nullopt;
  double value = 0;
  for (char c : significant) {
    int d = HexDigitValue(c);
    if (d < 0) return std::nullopt;
    value = value * 16 + d;
  }
  // The value is never taken as two's complement: "&HFFFF" gives 65535, which TextToInt16 refuses,
  // and not -1.
  return value;
}

// Checks the form (sign, digits, optional fraction) and leaves the arithmetic to from_chars,
// which reads the decimal text exactly as written.
std::optional<double> DecimalToNumber(std::string_view text) {
  std::string_view body = text;
  // from_chars does not accept a plus sign, so the sign is removed here and applied at the end.
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
  int digits = 0;
  size_t i = 0;
  for (; i < body.size() && body[i] >= '0' && body[i] <= '9'; ++i) ++digits;
  if (i < body.size() && body[i] == '.') {
    for (++i; i < body.size() && body[i] >= '0' && body[i] <= '9'; ++i) ++digits;
  }
  // At least one digit is needed and nothing may follow: ".5" and "5." pass, while "." and "1e5"
  // fail.
  if (digits == 0 || i != body.size()) return std::nullopt;
  bool negative = !text.empty() && text.front() == '-';
  double value = 0;
  auto result = std::from_chars(body.data(), body.data() + body.size(), value);
  if (result.ec != std::errc() || !std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

template <typename Int>
std::optional<Int> RoundToInt(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  double rounded = std::nearbyint(value);  // the default rounding mode: halves to even
  // The range is checked after rounding and before the cast, which would be undefined for a value
  // that does not fit. For 16 bits, 32767.4 becomes 32767 and passes, while 32767.5 goes to the
  // even 32768 and fails.
  if (rounded < std::numeric_limits<Int>::min() || rounded > std::numeric_limits<Int>::max()) {
    return std::nullopt;
  }
  return static_cast<Int>(rounded);
}

}  // namespace

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<double> TextToNumber(std::string_view text) {
  text = Trim(text);
  if (text.size() >= 2 && text[0] == '&' && (text[1] == 'H' || text[1] == 'h')) {
    return HexToNumber(text.substr(2));
  }
  return DecimalToNumber(text);
}

std::optional<int16_t> RoundToInt16(double value) { return RoundToInt<int16_t>(value); }

std::optional<int16_t> TextToInt16(std::string_view text) {
  auto number = TextToNumber(text);
  if (!number) return std::nullopt;
  return RoundToInt<int16_t>(*number);
}

std::optional<int32_t> TextToInt32(std::string_view text) {
  auto number = TextToNumber(text);
  if (!number) return std::nullopt;
  return RoundToInt<int32_t>(*number);
}

std::optional<bool> TextToBool(std::string_view text) {
  std::string_view word = Trim(text);
  auto equalsIgnoringCase = [word](std::string_view other) {
    if (word.size() != other.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
      char a = word[i];
      // Only the text is lowered, so the word compared with must be given in lower case.
      if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
      if (a != other[i]) return false;
    }
    return true;
  };
  if (equalsIgnoringCase("true")) return true;
  if (equalsIgnoringCase("false")) return false;
  auto number = TextToNumber(word);
  if (!number) return std::nullopt;
  // The number is not rounded first, so "0.4" is true.
  return *number != 0;
}

}  // namespace kelvane
