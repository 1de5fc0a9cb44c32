// Splitting bus bytes into frames.
#include "frames/bus_framer.h"

#include <gtest/gtest.h>

#include <random>

#include "base/hex_text.h"
#include "messages/message_table.h"

namespace kelvane {
namespace {

using namespace std::chrono_literals;

// A piece as one short text: "ok 50 04 68 32 11 1F", "bad(1F) ...", "not ...", "cut(7) ...".
std::string Describe(const BusPiece& piece) {
  switch (piece.kind) {
    case BusPiece::Kind::kFrame:
      return (piece.checksumOk ? "ok " : "bad(" + HexByte(piece.expected) + ") ") + HexBytes(piece.bytes);
    case BusPiece::Kind::kNotAFrame:
      return "not " + HexBytes(piece.bytes);
    case BusPiece::Kind::kIncomplete:
      return "cut(" + std::to_string(piece.frameSize) + ") " + HexBytes(piece.bytes);
  }
  return {};
}

std::vector<std::string> Describe(const std::vector<BusPiece>& pieces) {
  std::vector<std::string> out;
  for (const BusPiece& piece : pieces) out.push_back(Describe(piece));
  return out;
}

const std::string kVolume = "50 04 68 32 11 1F";
const std::string kStatus = "68 03 18 01 72";

std::string LongestFrame() {
  std::string frame = "\x80\xFF";
  for (int i = 0; i < 254; ++i) frame += static_cast<char>(i);
  frame += static_cast<char>(XorChecksum(frame));
  return frame;
}

struct StreamCase {
  const char* name;
  std::vector<std::string> bursts;  // hex, each followed by silence
  std::vector<std::string> pieces;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class BusFramerStreams : public testing::TestWithParam<StreamCase> {};

TEST_P(BusFramerStreams, GiveTheirPieces) {
  const StreamCase& c = GetParam();
  std::vector<std::string> bytes;
  for (const std::string& hex : c.bursts) bytes.push_back(HexTemplateToBytes(hex));
  std::vector<std::string_view> views(bytes.begin(), bytes.end());
  EXPECT_EQ(Describe(SplitBusFrames(views)), c.pieces);
}

// Fed one byte at a time, a burst gives what it gives in one piece: the framer's decisions
// never depend on how the reads cut the bytes.
TEST_P(BusFramerStreams, ByteByByteGivesTheSamePieces) {
  const StreamCase& c = GetParam();
  BusFramer framer(10ms);
  std::vector<BusPiece> pieces;
  BusTime now = 1s;
  for (const std::string& hex : c.bursts) {
    for (char byte : HexTemplateToBytes(hex)) {
      for (BusPiece& p : framer.Feed(std::string(1, byte), now)) pieces.push_back(std::move(p));
      now += 1ms;
    }
    now += 20ms;
  }
  for (BusPiece& p : framer.Flush()) pieces.push_back(std::move(p));
  EXPECT_EQ(Describe(pieces), c.pieces);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BusFramerStreams,
    testing::Values(
        StreamCase{"Clean", {kVolume + " " + kStatus}, {"ok " + kVolume, "ok " + kStatus}},
        StreamCase{"ShortestFrame", {"3F 02 00 3D"}, {"ok 3F 02 00 3D"}},
        StreamCase{"GarbageBefore", {"11 00 01 " + kVolume}, {"not 11 00 01", "ok " + kVolume}},
        // A stray byte whose "length" would swallow the frame after it.
        StreamCase{"StrayLengthBefore", {"A5 30 " + kVolume + " " + kStatus},
                   {"not A5 30", "ok " + kVolume, "ok " + kStatus}},
        StreamCase{"GarbageBetween", {kVolume + " 00 FF 7A " + kStatus},
                   {"ok " + kVolume, "not 00 FF 7A", "ok " + kStatus}},
        // A wrong checksum with a right frame right after it, or silence.
        StreamCase{"BadChecksumBeforeAFrame", {"50 04 68 32 11 1E " + kStatus},
                   {"bad(1F) 50 04 68 32 11 1E", "ok " + kStatus}},
        StreamCase{"BadChecksumBeforeSilence", {kStatus + " 50 04 68 32 11 1E", kStatus},
                   {"ok " + kStatus, "bad(1F) 50 04 68 32 11 1E", "ok " + kStatus}},
        // A wrong checksum followed by more bytes without a break is not trusted as a frame;
        // the right frame hidden behind it is still found.
        StreamCase{"BadFrameSwallowingAFrame", {"50 09 " + kVolume + " 00"},
                   {"not 50 09", "ok " + kVolume, "cut(0) 00"}},
        StreamCase{"CutAtTheEnd", {kVolume + " 68 05 18"}, {"ok " + kVolume, "cut(7) 68 05 18"}},
        StreamCase{"OneByteAtTheEnd", {kVolume + " 68"}, {"ok " + kVolume, "cut(0) 68"}},
        // Silence in the middle of a frame: the late bytes begin afresh.
        StreamCase{"CutBySilence", {"50 04 68", kStatus}, {"cut(6) 50 04 68", "ok " + kStatus}},
        StreamCase{"LongestFrame", {HexBytes(LongestFrame()) + " " + kStatus},
                   {"ok " + HexBytes(LongestFrame()), "ok " + kStatus}},
        StreamCase{"OnlyGarbage", {"00 00 01"}, {"not 00 00", "cut(0) 01"}},
        StreamCase{"Nothing", {""}, {}}),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

// Streams of real frames, garbage and cut frames, made from a fixed seed: every byte comes
// out once and in order, a frame piece is exactly as long as its length byte says, its
// checksum flag is the truth, and no right frame is left unreported in a run of garbage.
TEST(BusFramerTest, KeepsEveryByteOnRandomStreams) {
  std::mt19937 random(13);
  auto byte = [&] { return static_cast<char>(random() & 0xFF); };
  for (int round = 0; round < 500; ++round) {
    std::vector<std::string> bursts(1 + random() % 3);
    for (std::string& burst : bursts) {
      for (int part = static_cast<int>(random() % 6); part > 0; --part) {
        std::string frame(1, byte());
        size_t data = random() % 12;
        frame += static_cast<char>(data + 2);
        for (size_t i = 0; i <= data; ++i) frame += byte();
        frame += static_cast<char>(XorChecksum(frame));
        switch (random() % 4) {
          case 0: frame.back() = static_cast<char>(frame.back() ^ 1); break;  // wrong checksum
          case 1: frame = std::string(1 + random() % 3, byte()); break;        // garbage
          case 2: frame.resize(1 + random() % (frame.size() - 1)); break;      // cut short
        }
        burst += frame;
      }
    }
    std::vector<std::string_view> views(bursts.begin(), bursts.end());
    std::string all;
    for (const std::string& burst : bursts) all += burst;
    std::string joined;
    for (const BusPiece& piece : SplitBusFrames(views)) {
      ASSERT_FALSE(piece.bytes.empty());
      joined += piece.bytes;
      if (piece.kind == BusPiece::Kind::kFrame) {
        ASSERT_GE(piece.bytes.size(), 4u);
        EXPECT_EQ(piece.bytes.size(), static_cast<uint8_t>(piece.bytes[1]) + size_t{2});
        EXPECT_EQ(piece.checksumOk, XorChecksum(piece.bytes) == 0);
      } else if (piece.kind == BusPiece::Kind::kNotAFrame) {
        std::string_view run = piece.bytes;
        for (size_t at = 0; at + 1 < run.size(); ++at) {
          size_t size = static_cast<uint8_t>(run[at + 1]) + size_t{2};
          EXPECT_FALSE(size >= 4 && at + size <= run.size() && XorChecksum(run.substr(at, size)) == 0)
              << "a right frame left in " << HexBytes(run);
        }
      }
    }
    EXPECT_EQ(HexBytes(joined), HexBytes(all)) << "round " << round;
  }
}

TEST(BusFramerTest, SilenceEndsAFrameOnlyAfterTheLimit) {
  BusFramer framer(30ms);
  EXPECT_TRUE(framer.Feed(HexTemplateToBytes("50 04 68"), 1s).empty());
  ASSERT_TRUE(framer.Deadline());
  EXPECT_EQ(*framer.Deadline(), 1s + 30ms);
  EXPECT_TRUE(framer.Expire(1s + 30ms).empty());  // exactly the limit is still in time
  // A frame that goes on after a short pause (bytes delivered in bursts) is whole.
  std::vector<BusPiece> pieces = framer.Feed(HexTemplateToBytes("32 11 1F"), 1s + 25ms);
  EXPECT_EQ(Describe(pieces), std::vector<std::string>{"ok " + kVolume});
  EXPECT_FALSE(framer.Deadline());

  EXPECT_TRUE(framer.Feed(HexTemplateToBytes("68 03"), 2s).empty());
  EXPECT_EQ(Describe(framer.Expire(2s + 31ms)), std::vector<std::string>{"cut(5) 68 03"});
  EXPECT_FALSE(framer.Deadline());
}

TEST(BusFramerTest, ABadFrameWaitsForWhatFollowsIt) {
  BusFramer framer(30ms);
  EXPECT_TRUE(framer.Feed(HexTemplateToBytes("50 04 68 32 11 1E"), 1s).empty());
  EXPECT_EQ(Describe(framer.Expire(1s + 40ms)),
            std::vector<std::string>{"bad(1F) 50 04 68 32 11 1E"});
}

}  // namespace
}  // namespace kelvane
