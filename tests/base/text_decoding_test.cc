// The one reading of 8-bit configuration text: UTF-8, else Latin-1.
#include "base/text_decoding.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace kelvane {
namespace {

TEST(TextDecoding, DecodesEachByteThatIsNotUtf8AsLatin1) {
  EXPECT_EQ(DecodeUtf8OrLatin1("a\xC3\xA9\xE9\xFF"), (std::u32string{U'a', 0xE9, 0xE9, 0xFF}));
  EXPECT_EQ(DecodeUtf8OrLatin1(std::string("\0z", 2)), (std::u32string{0, U'z'}));
  EXPECT_EQ(DecodeUtf8OrLatin1("\xF4\x90\x80\x80"),  // above U+10FFFF
            (std::u32string{0xF4, 0x90, 0x80, 0x80}));
}

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::string shown;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DisplayTextTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DisplayTextTest, DecodesUtf8ElseLatin1) {
  EXPECT_EQ(DisplayUtf8(GetParam().bytes), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, DisplayTextTest,
    testing::Values(
        DecodeCase{"Ascii", "Vol Up", "Vol Up"},
        DecodeCase{"Nul", std::string("a\0b", 3), std::string("a\0b", 3)},
        DecodeCase{"Utf8", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9A\x97", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9A\x97"},
        DecodeCase{"Latin1", "\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},
        DecodeCase{"HighBytes", "\x80\xFF", "\xC2\x80\xC3\xBF"},
        // One invalid sequence makes the whole text Latin-1, valid-looking parts included.
        DecodeCase{"MixedIsLatin1", "\xC3\xA9\xE9", "\xC3\x83\xC2\xA9\xC3\xA9"},
        DecodeCase{"TruncatedSequence", "a\xE2\x82", "a\xC3\xA2\xC2\x82"},
        DecodeCase{"Overlong", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        DecodeCase{"OverlongThreeByte", "\xE0\x80\xAF", "\xC3\xA0\xC2\x80\xC2\xAF"},
        DecodeCase{"Surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
        DecodeCase{"AboveUnicode", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kelvane
