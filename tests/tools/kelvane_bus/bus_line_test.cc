// The text format of the virtual bus: one line at a time, and lines cut from a stream.
#include "kelvane_bus/bus_line.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace std::string_literals;

#include "kelvane_bus/bus_text_reader.h"
#include "frames/bus_framer.h"

namespace kelvane {
namespace {

using Kind = BusLine::Kind;
using namespace std::chrono_literals;

// One row of the table below. ReadsTheLine compares just the fields that matter for the row's
// kind, so the others hold "" or 0ms as filler. An expect row uses both bytes and wait.
struct LineCase {
  const char* text;
  Kind kind;
  // A std::string can hold zero bytes, but a plain literal converted to it ends at the first one.
  // A row with 00 in its frame therefore needs an explicit length or the s suffix.
  std::string bytes;            // kFrame
  std::chrono::milliseconds wait;  // kWait
  const char* errorPart;        // kError: a part of the message
};

// The parameter is a whole row, so each LineCase runs and fails as a test of its own.
class ParseBusLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(ParseBusLineTest, ReadsTheLine) {
  const LineCase& c = GetParam();
  BusLine line = ParseBusLine(c.text);
  // Stops at a wrong kind, because the fields compared below mean something only when the kinds
  // agree. The parser's error is printed to show why a good line was refused.
  ASSERT_EQ(line.kind, c.kind) << c.text << " -> " << line.error;
  switch (c.kind) {
    case Kind::kFrame:
      EXPECT_EQ(line.bytes, c.bytes);
      break;
    case Kind::kWait:
      EXPECT_EQ(line.wait, c.wait);
      break;
    case Kind::kExpect:
      EXPECT_EQ(line.bytes, c.bytes);
      EXPECT_EQ(line.wait, c.wait);
      break;
    case Kind::kError:
      // Looks for a part of the message, so the wording around it may change without breaking the
      // row.
      EXPECT_NE(line.error.find(c.errorPart), std::string::npos) << line.error;
      break;
    case Kind::kNothing:
      break;
  }
}

// The rows go from accepted to refused input and sit on the edges. Words such as CK, wait, expect
// and within are read in either case. 3600000 ms is the longest time taken and 3600001 is refused;
// a number with 23 digits must give that same error, not wrap to a small value. In "50 04 CK CK"
// the first CK is at fault, since another item follows it. The expect rows check CK too:
// 18^04^FF^02^01 = E0.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseBusLineTest,
    testing::Values(
        LineCase{"50 04 68 32 11 1F", Kind::kFrame, "\x50\x04\x68\x32\x11\x1F", 0ms, ""},
        LineCase{"  50\t04 68  ", Kind::kFrame, "\x50\x04\x68", 0ms, ""},
        LineCase{"ab Cd eF", Kind::kFrame, "\xAB\xCD\xEF", 0ms, ""},
        LineCase{"00 00", Kind::kFrame, std::string("\0\0", 2), 0ms, ""},
        // 50^04^68^32^11 = 1F
        LineCase{"50 04 68 32 11 CK", Kind::kFrame, "\x50\x04\x68\x32\x11\x1F", 0ms, ""},
        LineCase{"68 04 18 0A 00 ck", Kind::kFrame, "\x68\x04\x18\x0A\x00\x7E"s, 0ms, ""},
        LineCase{"50 04 68 32 11 1F # volume up", Kind::kFrame, "\x50\x04\x68\x32\x11\x1F", 0ms,
                 ""},
        LineCase{"50 04 68 32 11 1F#no space", Kind::kFrame, "\x50\x04\x68\x32\x11\x1F", 0ms,
                 ""},
        LineCase{"wait 250", Kind::kWait, "", 250ms, ""},
        LineCase{"WAIT 0", Kind::kWait, "", 0ms, ""},
        LineCase{"  wait   3600000  # an hour", Kind::kWait, "", 3600000ms, ""},
        LineCase{"", Kind::kNothing, "", 0ms, ""},
        LineCase{"   \t ", Kind::kNothing, "", 0ms, ""},
        LineCase{"# only a comment 50 04", Kind::kNothing, "", 0ms, ""},
        LineCase{"50 G4", Kind::kError, "", 0ms, "\"G4\" is not a hex byte"},
        LineCase{"500468", Kind::kError, "", 0ms, "\"500468\" is not a hex byte"},
        LineCase{"5 04", Kind::kError, "", 0ms, "\"5\" is not a hex byte"},
        LineCase{"50 XX 68", Kind::kError, "", 0ms, "\"XX\" is not a hex byte"},
        LineCase{"0x50", Kind::kError, "", 0ms, "\"0x50\" is not a hex byte"},
        LineCase{"CK", Kind::kError, "", 0ms, "CK needs at least one byte"},
        LineCase{"50 CK 04", Kind::kError, "", 0ms, "CK must be the last item"},
        LineCase{"50 04 CK CK", Kind::kError, "", 0ms, "CK must be the last item"},
        LineCase{"wait", Kind::kError, "", 0ms, "wait takes one number"},
        LineCase{"wait 1 2", Kind::kError, "", 0ms, "wait takes one number"},
        LineCase{"wait 2x", Kind::kError, "", 0ms, "\"2x\" is not a whole number"},
        LineCase{"wait -5", Kind::kError, "", 0ms, "\"-5\" is not a whole number"},
        LineCase{"wait 3600001", Kind::kError, "", 0ms, "longer than one hour"},
        LineCase{"wait 99999999999999999999999", Kind::kError, "", 0ms, "longer than one hour"},
        LineCase{"waitx 10", Kind::kError, "", 0ms, "\"waitx\" is not a hex byte"},
        LineCase{"expect 18 04 FF 02 01 E0 within 1000", Kind::kExpect, "\x18\x04\xFF\x02\x01\xE0",
                 1000ms, ""},
        LineCase{"EXPECT 18 04 ff 02 01 ck WITHIN 0 # at once", Kind::kExpect,
                 "\x18\x04\xFF\x02\x01\xE0", 0ms, ""},
        LineCase{"expect 18 within 5", Kind::kExpect, "\x18", 5ms, ""},
        LineCase{"expect 18 04 FF 02 01 E0", Kind::kError, "", 0ms, "expect takes a frame and a time"},
        LineCase{"expect within 1000", Kind::kError, "", 0ms, "expect takes a frame and a time"},
        LineCase{"expect 18 04 1000", Kind::kError, "", 0ms, "expect takes a frame and a time"},
        LineCase{"expect 18 XX within 10", Kind::kError, "", 0ms, "\"XX\" is not a hex byte"},
        LineCase{"expect 18 within 1s", Kind::kError, "", 0ms, "\"1s\" is not a whole number"},
        LineCase{"expect 18 within 3600001", Kind::kError, "", 0ms, "longer than one hour"}));

// A frame followed by its own checksum gives 0, as the FF FF row shows in small; the test of the
// shipped example relies on this.
TEST(XorChecksumTest, IsTheXorOfEveryByte) {
  EXPECT_EQ(XorChecksum(""), 0x00);
  EXPECT_EQ(XorChecksum("\x5A"), 0x5A);
  // The s suffix keeps the 00 and the 01 after it. A plain literal would end at 0A and give 7E
  // instead of 7F.
  EXPECT_EQ(XorChecksum("\x68\x04\x18\x0A\x00\x01"s), 0x7F);
  EXPECT_EQ(XorChecksum("\x68\x04\x18\x0A\x00"s), 0x7E);
  EXPECT_EQ(XorChecksum("\xFF\xFF"), 0x00);
  EXPECT_EQ(XorChecksum("\x80\x01"), 0x81);  // high bit kept, no sign trouble
}

// One reader gets the text in two pieces, cut in the middle of the byte 68. The calls build on
// each other: the line numbers and the unfinished rest carry over from one Add to the next.
TEST(BusTextReaderTest, NumbersLinesAcrossPiecesAndSkipsNothingButBlanks) {
  BusTextReader reader;
  std::vector<NumberedLine> lines = reader.Add("# header\n50 04 6");
  EXPECT_TRUE(lines.empty());
  lines = reader.Add("8 32 11 CK\r\n\nwait 5\nbad\n50");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].number, 2);
  EXPECT_EQ(lines[0].line.bytes, "\x50\x04\x68\x32\x11\x1F");  // the CR is not a word
  EXPECT_EQ(lines[1].number, 4);
  EXPECT_EQ(lines[1].line.kind, Kind::kWait);
  EXPECT_EQ(lines[2].number, 5);
  EXPECT_EQ(lines[2].line.kind, Kind::kError);
  lines = reader.Finish();
  ASSERT_EQ(lines.size(), 1u);  // the last line had no line break
  EXPECT_EQ(lines[0].number, 6);
  EXPECT_EQ(lines[0].line.bytes, "\x50");
  // The first Finish has already handed out the rest, so a second one must not repeat it.
  EXPECT_TRUE(reader.Finish().empty());
}

// Text without line breaks (/dev/zero on standard input) is reported once and not kept: the
// reader neither grows without bound nor loses the lines after it.
TEST(BusTextReaderTest, AnOverlongLineIsReportedOnceAndSkipped) {
  BusTextReader reader;
  const std::string zeros(4096, '\0');
  std::vector<NumberedLine> errors;
  // 256 pieces of 4096 bytes are 16 times the limit of 65536. The entries of every Add are
  // gathered, so a second report from any later piece would show in the count.
  for (int i = 0; i < 256; ++i) {  // 1 MiB
    for (NumberedLine& l : reader.Add(zeros)) errors.push_back(std::move(l));
  }
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].number, 1);
  EXPECT_EQ(errors[0].line.kind, Kind::kError);
  EXPECT_NE(errors[0].line.error.find("longer than 65536"), std::string::npos);
  std::vector<NumberedLine> lines = reader.Add(zeros + "\n50 04 68 32 11 CK\n");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].number, 2);
  EXPECT_EQ(lines[0].line.bytes, "\x50\x04\x68\x32\x11\x1F");
  // A line of exactly the limit is still read.
  lines = reader.Add(std::string(kLongestBusLine - 2, ' ') + "50\n");
  // The line break does not count towards the limit: the spaces and the two digits alone reach it.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].line.bytes, "\x50");
  // The unfinished overlong rest of a text says nothing more at its end.
  reader.Add(std::string(kLongestBusLine + 1, 'x'));
  // Add reports an overlong line as soon as it passes the limit, without waiting for a line break,
  // so nothing is left for Finish to say.
  EXPECT_TRUE(reader.Finish().empty());
}

TEST(BusTextReaderTest, ShippedExampleHasNoBadLine) {
  std::ifstream file(KELVANE_BUS_EXAMPLE);
  // Stops with the path when the example cannot be opened; otherwise the failure would appear only
  // as a wrong frame count.
  ASSERT_TRUE(file) << KELVANE_BUS_EXAMPLE;
  std::ostringstream text;
  text << file.rdbuf();
  BusTextReader reader;
  std::vector<NumberedLine> lines = reader.Add(text.str());
  int frames = 0;
  for (const NumberedLine& l : lines) {
    EXPECT_NE(l.line.kind, Kind::kError) << "line " << l.number << ": " << l.line.error;
    if (l.line.kind == Kind::kFrame) {
      ++frames;
      // Holds for frames ending in CK as well as those with the checksum written out:
      // 50^04^68^32^11 is 1F, and 1F^1F is 0.
      EXPECT_EQ(XorChecksum(l.line.bytes), 0) << "line " << l.number << " has a wrong checksum";
    }
  }
  // Guards against a loop that passes because it saw no frames. Adding or removing a frame in the
  // example means changing this number.
  EXPECT_EQ(frames, 3);
}

}  // namespace
}  // namespace kelvane
