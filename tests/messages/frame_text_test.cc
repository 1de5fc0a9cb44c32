// Reading a frame written as hex text.
#include "messages/frame_text.h"

#include <gtest/gtest.h>

#include "base/hex_text.h"

namespace kelvane {
namespace {

// Each case gives one text to ParseFrameText and states either the bytes read or a part of the
// refusal. A separate test builds the frame of greatest length in a loop. In these frames the
// second byte counts the bytes after it, checksum included, and the checksum is the XOR of the
// bytes before it: 18 ^ 04 ^ FF ^ 02 ^ 01 = E0.
struct FrameTextCase {
  const char* text;
  const char* bytes;  // the frame read, as hex; empty when refused
  const char* error;  // a part of the refusal; empty when read
};

void PrintTo(const FrameTextCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class FrameTextCases : public testing::TestWithParam<FrameTextCase> {};

TEST_P(FrameTextCases, AreReadOrRefusedWithTheRightValue) {
  const FrameTextCase& c = GetParam();
  FrameText read = ParseFrameText(c.text);
  EXPECT_EQ(HexBytes(read.bytes), c.bytes);
  // A search for an empty part succeeds in every string, so a case that must be read compares the
  // whole error instead.
  if (*c.error == '\0') {
    EXPECT_EQ(read.error, "");
  } else {
    EXPECT_NE(read.error.find(c.error), std::string::npos) << read.error;
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, FrameTextCases,
    testing::Values(
        FrameTextCase{"18 04 FF 02 01 E0", "18 04 FF 02 01 E0", ""},
        FrameTextCase{"1804ff0201e0", "18 04 FF 02 01 E0", ""},
        FrameTextCase{"\t18 04FF 0201 e0  ", "18 04 FF 02 01 E0", ""},
        // One byte short of its length: the checksum is appended.
        FrameTextCase{"18 04 FF 02 01", "18 04 FF 02 01 E0", ""},
        FrameTextCase{"68 02 18", "68 02 18 72", ""},
        FrameTextCase{"18 04 FF 02 01 E1", "", "wrong checksum E1: the right one is E0"},
        FrameTextCase{"18 06 FF 02 01 E0", "", "the right length byte is 04 with the checksum at the end, 05 without it"},
        FrameTextCase{"18 09 FF 02", "", "the right length byte is 02 with the checksum at the end, 03 without it"},
        FrameTextCase{"18 04 FF XX 01 E0", "", "XX stands for any byte"},
        FrameTextCase{"18 04 FF 0G 01 E0", "", "\"G\" is not a hex digit"},
        FrameTextCase{"18 04 FF 02 01 E", "", "odd number of hex digits (11)"},
        FrameTextCase{"", "", "no frame given"},
        FrameTextCase{"   ", "", "no frame given"},
        FrameTextCase{"18 01", "", "at least source, length, destination and checksum"},
        FrameTextCase{"18 01 FF", "", "the right length byte is 01 with the checksum at the end, 02 without it"},
        FrameTextCase{"18 00 FF 02", "", "the right length byte is 02 with the checksum at the end, 03 without it"}));

TEST(FrameText, TakesTheLongestFrameAndRefusesALongerOne) {
  std::string longest = "80 FF";
  // These 254 bytes after source and length make 256. The checksum brings the frame to 257, of
  // which 255 follow the length byte, the most that one byte can state.
  for (int i = 0; i < 254; ++i) longest += " " + HexByte(static_cast<uint8_t>(i));
  FrameText read = ParseFrameText(longest);  // its checksum left out
  ASSERT_EQ(read.error, "");
  EXPECT_EQ(read.bytes.size(), 257u);

  // The checksum is already present here, so one more byte makes 258 in all, 256 of them after the
  // length byte.
  FrameText tooLong = ParseFrameText(HexBytes(read.bytes) + " 00");
  EXPECT_NE(tooLong.error.find("at most 255 bytes after its length byte"), std::string::npos)
      << tooLong.error;
}

}  // namespace
}  // namespace kelvane
