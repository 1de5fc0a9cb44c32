// The receive handler: which events count as bus activity in which mode, and every byte to
// the matcher.
#include "program/receive_path.h"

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
    form.iContention = mode;
    form.vIdleTime = "5";
    form.iShutCountDown = 2;
    form.bBusIdle = true;
    form.MsgDetectTimer->SetEnabled(false);
    form.MsgDetectTimer->SetInterval(50);
    form.TmrShutDown->SetInterval(60000);
    form.TmrShutDown->SetEnabled(true);
    form.bLogMode = true;
    sim_.view.LogClear();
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
    EXPECT_EQ(form.bBusIdle, !c.activity);
    EXPECT_EQ(form.TmrShutDown->Enabled(), !c.activity);
    EXPECT_EQ(form.iShutCountDown, c.activity ? 5 : 2);
    // Only a received byte in mode Soft restarts the gap timer.
    EXPECT_EQ(form.MsgDetectTimer->Enabled(), c.mode == 0 && c.event == kCommEvReceive);
    // A received byte reaches the matcher in every mode.
    EXPECT_EQ(Log().size(), c.event == kCommEvReceive ? 2u : 0u);
  }
}

TEST_F(ReceivePathTest, GapTimerRestartsAtEveryByte) {
  Kelvane& form = Form();
  form.iContention = 0;
  OpenPort();
  for (int i = 0; i < 4; ++i) {
    sim_.serial.ScheduleBytes(sim_.pump.NowUs() + 40'000, "z");
    sim_.pump.RunFor(40'010);
    EXPECT_FALSE(form.bBusIdle) << i;  // 40 ms apart: the 50 ms gap never passes
  }
  sim_.pump.RunFor(50'000);
  EXPECT_TRUE(form.bBusIdle);
}

TEST_F(ReceivePathTest, EveryByteReachesTheMatcherInOrder) {
  Kelvane& form = Form();
  form.iContention = 3;
  OpenPort();
  AddDef(ParsedDef(1, "Three", "00FF41"));
  sim_.serial.ScheduleBytes(1000, std::string("\x00\xFF\x41", 3));  // arriving together
  sim_.pump.RunFor(2000);
  EXPECT_EQ(Log().front(), "Process Msg Three (Three label)");
  EXPECT_TRUE(form.bBusIdle);  // in mode CTS bytes are no activity
}

}  // namespace
}  // namespace kelvane
