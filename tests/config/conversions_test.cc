// The standard conversions of configuration text: rounding, hexadecimal, ranges, junk.
#include "config/conversions.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace kelvane {
namespace {

template <typename T>
struct ConversionCase {
  std::string text;
  // Failure is a value of its own, so a text that converts to 0, such as "-0", cannot be confused
  // with one that is refused.
  std::optional<T> expected;  // none: the conversion must fail
};

// GoogleTest prints a parameter through this operator when a case fails. It must stand in the
// namespace of ConversionCase to be found; without it the report would show raw bytes. The quotes
// make blanks and the empty text visible.
template <typename T>
std::ostream& operator<<(std::ostream& out, const ConversionCase<T>& c) {
  return out << '"' << c.text << '"';
}

using Int16Case = ConversionCase<int16_t>;
class TextToInt16Test : public ::testing::TestWithParam<Int16Case> {};

TEST_P(TextToInt16Test, ConvertsOrFails) {
  // Compares two optionals: equal when both are empty, or when both hold the same number.
  EXPECT_EQ(TextToInt16(GetParam().text), GetParam().expected);
}

// The range is checked after rounding: "32767.5" goes to the even 32768 and fails, while
// "-32768.5" goes to the even -32768 and passes. Hexadecimal is read as a positive number and does
// not wrap: "&H8000" is 32768, so it fails and does not become -32768. Leading zeros do not count
// towards the size, so "&H000000010" is still 16.
INSTANTIATE_TEST_SUITE_P(
    Table, TextToInt16Test,
    ::testing::Values(
        // Plain decimal, signs, leading zeros.
        Int16Case{"12", 12}, Int16Case{"-12", -12}, Int16Case{"+7", 7}, Int16Case{"007", 7},
        Int16Case{"-0", 0},
        // Fractions: to the nearest, halves to the even neighbour.
        Int16Case{"2.5", 2}, Int16Case{"3.5", 4}, Int16Case{"-2.5", -2}, Int16Case{"-3.5", -4},
        Int16Case{"0.5", 0}, Int16Case{"1.5", 2}, Int16Case{"-0.5", 0}, Int16Case{"2.4999", 2},
        Int16Case{"2.5000001", 3}, Int16Case{".5", 0}, Int16Case{"1.", 1},
        // Hexadecimal after "&H", either case.
        Int16Case{"&H10", 16}, Int16Case{"&hff", 255}, Int16Case{"&H7FFF", 32767},
        Int16Case{"&H0010", 16}, Int16Case{"&H000000010", 16}, Int16Case{"&H0000000000", 0},
        // The 16-bit range, also after rounding.
        Int16Case{"32767", 32767}, Int16Case{"32768", std::nullopt},
        Int16Case{"-32768", -32768}, Int16Case{"-32769", std::nullopt},
        Int16Case{"32767.4", 32767}, Int16Case{"32767.5", std::nullopt},
        Int16Case{"-32768.5", -32768}, Int16Case{"&H8000", std::nullopt},
        Int16Case{"99999999999999999999", std::nullopt},
        // Spaces and tabs around the number are allowed, not inside it.
        Int16Case{" 12 ", 12}, Int16Case{"\t5\t", 5}, Int16Case{"1 2", std::nullopt},
        Int16Case{"- 5", std::nullopt},
        // Junk.
        Int16Case{"", std::nullopt}, Int16Case{"   ", std::nullopt},
        Int16Case{"abc", std::nullopt}, Int16Case{"12abc", std::nullopt},
        Int16Case{".", std::nullopt}, Int16Case{"-", std::nullopt},
        Int16Case{"--5", std::nullopt}, Int16Case{"+-5", std::nullopt},
        Int16Case{"1.2.3", std::nullopt}, Int16Case{"&H", std::nullopt},
        Int16Case{"&H-1", std::nullopt}, Int16Case{"&HG", std::nullopt},
        Int16Case{"0x10", std::nullopt}, Int16Case{"FAIL", std::nullopt}));

using Int32Case = ConversionCase<int32_t>;
class TextToInt32Test : public ::testing::TestWithParam<Int32Case> {};

TEST_P(TextToInt32Test, ConvertsOrFails) {
  EXPECT_EQ(TextToInt32(GetParam().text), GetParam().expected);
}

// The same rules at the wider limits: "2147483646.5" rounds down to its even neighbour and fits,
// "2147483647.5" rounds up to 2147483648 and fails. "&HFFFF" is 65535 and not -1, and "&HFFFFFFFF"
// is refused, again not -1. An exponent, as in "1e3", is junk.
INSTANTIATE_TEST_SUITE_P(
    Table, TextToInt32Test,
    ::testing::Values(
        Int32Case{"12", 12}, Int32Case{"2.5", 2}, Int32Case{"40000", 40000},
        Int32Case{"2147483647", 2147483647}, Int32Case{"2147483648", std::nullopt},
        Int32Case{"-2147483648", std::numeric_limits<int32_t>::min()},
        Int32Case{"-2147483649", std::nullopt}, Int32Case{"2147483646.5", 2147483646},
        Int32Case{"2147483647.5", std::nullopt}, Int32Case{"&H7FFFFFFF", 2147483647},
        Int32Case{"&H80000000", std::nullopt}, Int32Case{"&HFFFFFFFF", std::nullopt},
        Int32Case{"&H100000000", std::nullopt}, Int32Case{"&HFFFF", 65535},
        Int32Case{"1e3", std::nullopt}, Int32Case{"", std::nullopt}));

using BoolCase = ConversionCase<bool>;
class TextToBoolTest : public ::testing::TestWithParam<BoolCase> {};

TEST_P(TextToBoolTest, ConvertsOrFails) {
  EXPECT_EQ(TextToBool(GetParam().text), GetParam().expected);
}

// Two forms are accepted: the whole words True and False in any case, and numbers, where zero is
// false and other values, negative ones included, are true. "Tru" and "Truex" are neither word nor
// number and fail.
INSTANTIATE_TEST_SUITE_P(
    Table, TextToBoolTest,
    ::testing::Values(BoolCase{"True", true}, BoolCase{"TRUE", true}, BoolCase{"true", true},
                      BoolCase{"False", false}, BoolCase{"fAlSe", false},
                      BoolCase{" True ", true}, BoolCase{"1", true}, BoolCase{"0", false},
                      BoolCase{"-1", true}, BoolCase{"0.0", false}, BoolCase{"2.5", true},
                      BoolCase{"&H0", false}, BoolCase{"&H1", true},
                      BoolCase{"yes", std::nullopt}, BoolCase{"", std::nullopt},
                      BoolCase{"Truex", std::nullopt}, BoolCase{"Tru", std::nullopt}));

TEST(RoundToInt16Test, RoundsHalvesToEvenAndChecksTheRange) {
  EXPECT_EQ(RoundToInt16(2.5), 2);
  EXPECT_EQ(RoundToInt16(-3.5), -4);
  EXPECT_EQ(RoundToInt16(32767.49), 32767);
  // A tie between 32767 and 32768: the even one is out of range, so there is no result. Just below
  // it, 32767.49 still gives 32767.
  EXPECT_EQ(RoundToInt16(32767.5), std::nullopt);
  EXPECT_EQ(RoundToInt16(-32768.5), -32768);
  // NaN compares false with every limit and, like infinity, has no integer to be cast to: the cast
  // would be undefined behaviour, so both must be refused before it.
  EXPECT_EQ(RoundToInt16(std::nan("")), std::nullopt);
  EXPECT_EQ(RoundToInt16(std::numeric_limits<double>::infinity()), std::nullopt);
}

}  // namespace
}  // namespace kelvane
