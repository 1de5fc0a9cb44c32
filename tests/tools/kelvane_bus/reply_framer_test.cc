// Splitting what the program writes back into bus frames.
#include "kelvane_bus/reply_framer.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace kelvane {
namespace {

using namespace std::chrono_literals;
using Kind = FrameReport::Kind;

class ReplyFramerTest : public testing::Test {
 protected:
  // Everything reported for the pieces, fed 1 ms apart, then flushed.
  std::vector<std::string> Lines(const std::vector<std::string>& pieces) {
    std::vector<std::string> lines;
    BusTime now = 1s;
    for (const std::string& piece : pieces) {
      for (const FrameReport& r : framer.Feed(piece, now)) lines.push_back(FormatFrameReport(r));
      now += 1ms;
    }
    for (const FrameReport& r : framer.Flush()) lines.push_back(FormatFrameReport(r));
    return lines;
  }

  ReplyFramer framer{50ms};
};

TEST_F(ReplyFramerTest, GoodFrameIsOk) {
  std::vector<FrameReport> reports = framer.Feed("\x68\x04\x18\x0A\x00\x7E"s, 1s);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].kind, Kind::kFrame);
  EXPECT_TRUE(reports[0].checksumOk);
  EXPECT_EQ(FormatFrameReport(reports[0]), "reply: 68 04 18 0A 00 7E  ok");
  EXPECT_FALSE(framer.Deadline());
}

TEST_F(ReplyFramerTest, BadChecksumIsFlaggedWithTheExpectedValue) {
  EXPECT_EQ(Lines({"\x68\x04\x18\x0A\x00\x7F"s}),
            std::vector<std::string>{"reply: 68 04 18 0A 00 7F  BAD CHECKSUM (expected 7E)"});
}

TEST_F(ReplyFramerTest, FrameSplitAcrossReadsIsJoined) {
  EXPECT_EQ(Lines({"\x68", "\x04\x18", "\x0A", "\x00\x7E"s}),
            std::vector<std::string>{"reply: 68 04 18 0A 00 7E  ok"});
}

TEST_F(ReplyFramerTest, TwoFramesInOneReadAreTwoLines) {
  // The shortest frame: destination and checksum only.
  EXPECT_EQ(Lines({std::string("\x68\x04\x18\x0A\x00\x7E\x3F\x02\x00\x3D", 10)}),
            (std::vector<std::string>{"reply: 68 04 18 0A 00 7E  ok", "reply: 3F 02 00 3D  ok"}));
}

TEST_F(ReplyFramerTest, BytesWithoutPossibleLengthAreReportedBeforeTheNextFrame) {
  // 00 and 01 cannot be lengths, so 11, 00 and 01 cannot begin frames.
  EXPECT_EQ(Lines({std::string("\x11\x00\x01", 3), "\x68\x04\x18\x0A\x00\x7E"s}),
            (std::vector<std::string>{"reply: 11 00 01  NOT A FRAME (no possible length byte follows)",
                                      "reply: 68 04 18 0A 00 7E  ok"}));
}

TEST_F(ReplyFramerTest, FrameBehindAStrayByteIsFoundWhenTheRunEnds) {
  // The second 00 reads as a source with length 68, which would swallow the real frame.
  EXPECT_EQ(Lines({std::string("\x00\x00\x68\x04\x18\x0A\x00\x7E\x68\x05", 10)}),
            (std::vector<std::string>{"reply: 00 00  NOT A FRAME (no possible length byte follows)",
                                      "reply: 68 04 18 0A 00 7E  ok",
                                      "reply: 68 05  INCOMPLETE (2 of 7 bytes)"}));
}

TEST_F(ReplyFramerTest, SilenceInTheMiddleEndsTheFrame) {
  EXPECT_TRUE(framer.Feed("\x68\x05\x18", 1s).empty());
  ASSERT_TRUE(framer.Deadline());
  EXPECT_EQ(*framer.Deadline(), 1s + 50ms);
  EXPECT_TRUE(framer.Expire(1s + 50ms).empty());  // exactly the limit is still in time
  // The late bytes begin afresh rather than complete the old frame.
  std::vector<FrameReport> reports = framer.Feed(std::string("\x3F\x02\x00\x3D", 4), 1s + 51ms);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(FormatFrameReport(reports[0]), "reply: 68 05 18  INCOMPLETE (3 of 7 bytes)");
  EXPECT_EQ(FormatFrameReport(reports[1]), "reply: 3F 02 00 3D  ok");
}

TEST_F(ReplyFramerTest, ExpireReportsAfterTheDeadlineOnly) {
  EXPECT_TRUE(framer.Feed("\x68", 1s).empty());
  EXPECT_TRUE(framer.Expire(1s + 10ms).empty());
  std::vector<FrameReport> reports = framer.Expire(1s + 60ms);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(FormatFrameReport(reports[0]), "reply: 68  INCOMPLETE (1 byte, no length)");
  EXPECT_FALSE(framer.Deadline());
  EXPECT_TRUE(framer.Flush().empty());
}

}  // namespace
}  // namespace kelvane
