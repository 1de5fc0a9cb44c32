// When the virtual bus puts each byte on the line.
#include "kelvane_bus/pacing.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

using namespace std::chrono_literals;

constexpr BusTime kT = 1000us;   // a round byte time keeps the expected values readable
constexpr BusTime kGap = 20ms;
constexpr BusTime kStart = 5s;

class PacingTest : public testing::Test {
 protected:
  PacingTest() { schedule.Restart(kStart); }

  // Sends a frame of `size` bytes, each written `lateness` after its planned time; returns
  // the planned start of each byte.
  std::vector<BusTime> SendFrame(int size, BusTime lateness = 0us) {
    std::vector<BusTime> starts;
    for (int i = 0; i < size; ++i) {
      BusTime planned = schedule.NextStart(i == 0);
      starts.push_back(planned);
      schedule.ByteStarted(planned, planned + lateness);
    }
    return starts;
  }

  PacingSchedule schedule{kT, kGap};
};

TEST(PacingConstantTest, ByteTimeIsElevenBitsAt9600Baud) {
  EXPECT_EQ(kByteTime.count(), 1'145'833);
}

TEST_F(PacingTest, BytesOfAFrameFollowEachOtherByOneByteTime) {
  EXPECT_EQ(SendFrame(3), (std::vector<BusTime>{kStart, kStart + kT, kStart + 2 * kT}));
}

TEST_F(PacingTest, SmallLatenessDoesNotDrift) {
  // Every byte written 0.6 byte times late: the grid stays where it was.
  std::vector<BusTime> starts = SendFrame(50, 600us);
  EXPECT_EQ(starts.back(), kStart + 49 * kT);
}

TEST_F(PacingTest, LargeLatenessRestartsTheGridAndNeverBursts) {
  BusTime planned = schedule.NextStart(true);
  schedule.ByteStarted(planned, planned + 10 * kT);
  // The next byte comes one byte time after the late one, not at once to catch up.
  EXPECT_EQ(schedule.NextStart(false), kStart + 11 * kT);
}

TEST_F(PacingTest, FramesAreSeparatedByTheGap) {
  SendFrame(2);
  // The second byte ends at start + 2T; then the gap.
  EXPECT_EQ(schedule.NextStart(true), kStart + 2 * kT + kGap);
}

TEST_F(PacingTest, PausesReplaceTheGapWhenLonger) {
  SendFrame(1);
  schedule.AddPause(5ms);
  EXPECT_EQ(schedule.NextStart(true), kStart + kT + kGap);  // shorter than the gap
  schedule.AddPause(25ms);
  EXPECT_EQ(schedule.NextStart(true), kStart + kT + 30ms);  // waits add up
  EXPECT_EQ(schedule.QuietAt(), kStart + kT + 30ms);
  SendFrame(1);
  EXPECT_EQ(schedule.NextStart(true), kStart + 2 * kT + 30ms + kGap);  // pauses were used up
}

TEST_F(PacingTest, RestartOwesNoGapButKeepsPauses) {
  SendFrame(3);
  schedule.AddPause(40ms);
  schedule.Restart(kStart + 1s);
  EXPECT_EQ(schedule.NextStart(true), kStart + 1s + 40ms);
  EXPECT_EQ(schedule.NextStart(false), kStart + 1s);
}

TEST_F(PacingTest, QuietAtIsTheEndOfTheLastByte) {
  EXPECT_EQ(schedule.QuietAt(), kStart);
  SendFrame(4);
  EXPECT_EQ(schedule.QuietAt(), kStart + 4 * kT);
}

}  // namespace
}  // namespace kelvane
