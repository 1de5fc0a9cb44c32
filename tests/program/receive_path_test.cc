// The receive handler: which events count as bus activity in which mode, and every byte to
// the matcher.
#include "program/receive_path.h"

#include "buslink/contention.h"

#include "support/kelvane_fixture.h"

namespace kelvane {
namespace {

class ReceivePathTest : public KelvaneFixture {
 protected:
  ReceivePathTest() { Prepare(0); }

  // A fresh form in the given mode: idle bus, countdown running at 2 of 5 minutes.
  Kelvane& Prepare(int16_t mode) {
    form_.reset();
    Kelvane& form = Form();
    form.settings.iContention = mode;
    form.settings.iIdleMinutes = 5;
    form.countdown.iShutCountDown = 2;
    form.run.bBusIdle = true;
    form.countdown.MsgDetectTimer->SetEnabled(false);
    form.countdown.MsgDetectTimer->SetInterval(50);
    form.countdown.TmrShutDown->SetInterval(60000);
    form.countdown.TmrShutDown->SetEnabled(true);
    form.run.bLogMode = true;
    sim_.view.LogClear();
    return form;
  }

  // Mode Soft with the port open.
  Kelvane& OpenInModeSoft() {
    Kelvane& form = Form();
    form.settings.iContention = 0;
    OpenPort();
    return form;
  }
};

TEST_F(ReceivePathTest, ActivityByMode) {
  struct Case {
    int16_t mode;
    int16_t event;
    bool activity;
  } cases[] = {
      {0, kCommEvReceive, true}, {1, kCommEvReceive, false}, {3, kCommEvReceive, false},
      {2, kCommEvRing, true},    {3, kCommEvCts, true},      {4, kCommEvCd, true},
      {5, kCommEvDsr, true},     {3, kCommEvCd, false},      {4, kCommEvRing, false},
      {1, kCommEvCts, false},    {0, kCommEvCts, false},     {2, 7, false},
  };
  for (const Case& c : cases) {
    Kelvane& form = Prepare(c.mode);
    AddDef(ParsedDef(3, "Byte", "78"));
    OnComm(form, SerialEvent{c.event, c.event == kCommEvReceive ? std::string(1, 'x') : ""});
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " event " << c.event);
    EXPECT_EQ(form.run.bBusIdle, !c.activity);
    EXPECT_EQ(form.countdown.TmrShutDown->Enabled(), !c.activity);
    EXPECT_EQ(form.countdown.iShutCountDown, c.activity ? 5 : 2);
    // Only a received byte in mode Soft restarts the gap timer.
    EXPECT_EQ(form.countdown.MsgDetectTimer->Enabled(), c.mode == 0 && c.event == kCommEvReceive);
    // A received byte reaches the matcher in every mode.
    EXPECT_EQ(Log().size(), c.event == kCommEvReceive ? 2u : 0u);
  }
}

TEST_F(ReceivePathTest, GapTimerRestartsAtEveryByte) {
  Kelvane& form = Form();
  form.settings.iContention = 0;
  OpenPort();
  for (int i = 0; i < 4; ++i) {
    sim_.serial.ScheduleBytes(sim_.pump.NowUs() + 40'000, "z");
    sim_.pump.RunFor(40'010);
    EXPECT_FALSE(form.run.bBusIdle) << i;  // 40 ms apart: the 50 ms gap never passes
  }
  sim_.pump.RunFor(50'000);
  EXPECT_TRUE(form.run.bBusIdle);
}

TEST_F(ReceivePathTest, TheGapCountsFromTheLastByteOfABurstAndTicksOnlyAtItsEnd) {
  Kelvane& form = OpenInModeSoft();
  sim_.journal.Clear();
  // A frame a byte at a time at the line's pace, then silence.
  for (int i = 0; i < 6; ++i) sim_.serial.ScheduleBytes(sim_.pump.NowUs() + 1'150 * (i + 1), "q");
  const int64_t lastByte = sim_.pump.NowUs() + 6 * 1'150;
  sim_.pump.RunUntil(lastByte + 50'000 - 1'000);
  EXPECT_FALSE(form.run.bBusIdle) << "the gap is counted from the last byte, not the first";
  sim_.pump.RunUntil(lastByte + 50'000 + 1'000);
  EXPECT_TRUE(form.run.bBusIdle);
  // A tick before the gap's end would have armed the timer again for the rest.
  for (const std::string& entry : sim_.journal.entries) {
    EXPECT_EQ(entry.rfind("timer MsgDetectTimer interval", 0), std::string::npos)
        << "a wake-up in the middle of the gap";
  }
  EXPECT_EQ(form.countdown.MsgDetectTimer->Interval(), 50);
  // The next burst is measured the same way.
  sim_.serial.ScheduleBytes(sim_.pump.NowUs() + 1'000, "r");
  sim_.pump.RunFor(1'000 + 49'000);
  EXPECT_FALSE(form.run.bBusIdle);
  sim_.pump.RunFor(2'000);
  EXPECT_TRUE(form.run.bBusIdle);
}

TEST_F(ReceivePathTest, AGapTimerThatTicksEarlyWaitsOutTheRestFromTheLastByte) {
  Kelvane& form = OpenInModeSoft();
  sim_.serial.ScheduleBytes(sim_.pump.NowUs() + 1'000, "q");
  sim_.pump.RunFor(1'000);
  const int64_t lastByte = sim_.pump.NowUs();
  // As a coarse timer may: the tick comes 20 ms into the 50 ms gap.
  sim_.pump.RunFor(20'000);
  OnMsgDetectTimer(form.countdown, form.run, form.platform.pump);
  EXPECT_FALSE(form.run.bBusIdle);
  EXPECT_EQ(form.countdown.MsgDetectTimer->Interval(), 30) << "armed for the rest of the gap";
  sim_.pump.RunUntil(lastByte + 50'000 + 1'000);
  EXPECT_TRUE(form.run.bBusIdle);
  EXPECT_EQ(form.countdown.MsgDetectTimer->Interval(), 50) << "the full gap again for the next burst";
}

TEST_F(ReceivePathTest, EveryByteReachesTheMatcherInOrder) {
  Kelvane& form = Form();
  form.settings.iContention = 3;
  OpenPort();
  AddDef(ParsedDef(1, "Three", "00FF41"));
  sim_.serial.ScheduleBytes(1000, std::string("\x00\xFF\x41", 3));  // arriving together
  sim_.pump.RunFor(2000);
  EXPECT_EQ(Log().front(), "Process Msg Three (Three label)");
  EXPECT_TRUE(form.run.bBusIdle);  // in mode CTS bytes are no activity
}

// A message that asks for a reply, received twice in quick succession: the second arrives
// while the first one's reply waits for the bus, and is recognised there. Likewise a frame
// whose first byte comes during the wait and whose last ones come after it.
TEST_F(ReceivePathTest, NoMessageIsLostAroundAReply) {
  struct Case {
    const char* name;
    int16_t mode;
    int64_t secondAtUs;   // when the second copy starts, after the first
    int64_t ctsBusyUntil;  // CTS activity from the start up to here (mode CTS)
  } cases[] = {
      {"soft, two ms apart", kContentionSoft, 2'000 + 3 * 1'146, 0},
      {"soft, ten ms apart", kContentionSoft, 10'000 + 3 * 1'146, 0},
      {"straddling the end of the wait", kContentionCts, 3'000, 5'000},
  };
  for (const Case& c : cases) {
    Kelvane& form = Prepare(c.mode);
    form.run.bProcessEvents = true;
    OpenPort();
    IBusMsgDef button = ParsedDef(1, "Button", "500468");
    button.iReplyId = 2;
    AddDef(button);
    AddDef(ParsedDef(2, "Ack", "6801"));
    const size_t writtenBefore = sim_.serial.Written().size();
    const int64_t now = sim_.pump.NowUs();
    const int64_t start = now + 1'000;
    // 1.146 ms a byte, as at 9600 baud with parity; the gap timer is 50 ms.
    for (int copy = 0; copy < 2; ++copy) {
      for (int b = 0; b < 3; ++b) {
        const int64_t at = start + copy * c.secondAtUs + b * 1'146;
        sim_.serial.ScheduleBytes(at, std::string(1, "\x50\x04\x68"[b]));
      }
    }
    for (int64_t t = 50; t < c.ctsBusyUntil; t += 50) sim_.serial.ScheduleEvent(now + t, kCommEvCts);
    sim_.pump.RunFor(1'000'000);
    EXPECT_EQ(Dispatched(), (std::vector<std::string>{"Button", "Button"})) << c.name;
    EXPECT_EQ(sim_.serial.Written().size() - writtenBefore, 2u) << c.name;
  }
}

// Bytes lost in an overflow break the frame they belonged to; the episode's loss is reported
// once, at its end, on standard error and in the log.
TEST_F(ReceivePathTest, AnOverflowAbandonsPartialMatchesAndIsReportedOncePerEpisode) {
  Kelvane& form = Prepare(kContentionSoft);
  OpenPort();
  AddDef(ParsedDef(1, "Frame", "500468"));
  Feed(Bytes({0x50, 0x04}));
  ASSERT_EQ(form.table.IBusMsgs[0].iMatchPos, 5);
  OnComm(form, SerialEvent{kCommEvRxOver, {}, 1234, 0});
  EXPECT_EQ(form.table.IBusMsgs[0].iMatchPos, 1);
  OnComm(form, SerialEvent{kCommEvRxOver, {}, 10, 0});  // a further gap of the same episode
  OnComm(form, SerialEvent{kCommEvReceive, "\x68"});
  EXPECT_TRUE(Dispatched().empty());  // the frame's head was lost
  EXPECT_TRUE(sim_.view.Notices().empty());
  Feed(Bytes({0x50, 0x04}));
  OnComm(form, SerialEvent{kCommEvRxOver, {}, 0, 1244});  // caught up: the episode is over
  EXPECT_EQ(form.table.IBusMsgs[0].iMatchPos, 5);  // nothing was lost here
  const std::vector<std::string> once = {"Receive buffer overflow: 1244 bytes lost"};
  EXPECT_EQ(sim_.view.Notices(), once);
  EXPECT_EQ(Log(), once);
}

}  // namespace
}  // namespace kelvane
