// Reading the line framing text.
#include "platform/common/line_settings.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

// Checks ParseLineSettings, which reads baud rate, parity, data bits and stop bits from
// comma-separated text and returns whether it was valid. Blanks around a field are ignored, and a
// lower-case parity letter is stored in upper case.
struct GoodCase {
  const char* text;
  LineSettings expected;
};

TEST(LineSettingsTest, ReadsValidFraming) {
  const GoodCase cases[] = {
      {"9600,E,8,1", {9600, 'E', 8, 1}},
      {"9600,e,8,1", {9600, 'E', 8, 1}},
      {" 19200 , N , 7 , 2 ", {19200, 'N', 7, 2}},
      {"115200,O,5,1", {115200, 'O', 5, 1}},
      {"300,m,8,1", {300, 'M', 8, 1}},
      {"2400,S,6,2", {2400, 'S', 6, 2}},
  };
  for (const GoodCase& c : cases) {
    // No good row expects any of these start values, so a field the parser failed to set shows up.
    LineSettings line{0, '?', 0, 0};
    ASSERT_TRUE(ParseLineSettings(c.text, &line)) << c.text;
    EXPECT_EQ(line.baud, c.expected.baud) << c.text;
    EXPECT_EQ(line.parity, c.expected.parity) << c.text;
    EXPECT_EQ(line.dataBits, c.expected.dataBits) << c.text;
    EXPECT_EQ(line.stopBits, c.expected.stopBits) << c.text;
  }
}

TEST(LineSettingsTest, RejectsInvalidFramingAndLeavesTheResultAlone) {
  const char* cases[] = {
      "",          "9600",        "9600,E,8",   "9600,E,8,1,",  "9600,E,8,1,0",
      "9601,E,8,1", "-9600,E,8,1", "9600,X,8,1", "9600,EE,8,1", "9600,E,9,1",
      "9600,E,4,1", "9600,E,8,1.5", "9600,E,8,0", "9600,,8,1",  "abc,E,8,1",
      "9600,E,8,3", "99999999999,E,8,1",
  };
  for (const char* text : cases) {
    // A text such as "9600,E,8,3" is wrong in its last field alone, so a parser that stored fields
    // as it read them would already have replaced 1234 and 'Q'.
    LineSettings line{1234, 'Q', 3, 9};
    EXPECT_FALSE(ParseLineSettings(text, &line)) << '"' << text << '"';
    EXPECT_EQ(line.baud, 1234) << text;
    EXPECT_EQ(line.parity, 'Q') << text;
  }
}

}  // namespace
}  // namespace kelvane
