// Calibration, the bus-free probe, transmitting in each contention mode and the switched
// line, measured on the simulated platform's virtual clock.
#include "buslink/contention.h"

#include "support/kelvane_fixture.h"

namespace kelvane {
namespace {

class ContentionTest : public KelvaneFixture {
 protected:
  ContentionTest() {
    OpenPort();
  }

  // Pump passes made while running `action`.
  int64_t PassesOf(const std::function<void()>& action) {
    int64_t before = sim_.pump.PassCount();
    action();
    return sim_.pump.PassCount() - before;
  }

  // Virtual microseconds that running `action` took.
  int64_t TimeOf(const std::function<void()>& action) {
    int64_t before = sim_.pump.NowUs();
    action();
    return sim_.pump.NowUs() - before;
  }

  // An activity event of the line every `everyUs` from now for `forUs`.
  void ScheduleActivity(int16_t commEvent, int64_t everyUs, int64_t forUs) {
    const int64_t start = sim_.pump.NowUs();
    for (int64_t t = everyUs; t <= forUs; t += everyUs) sim_.serial.ScheduleEvent(start + t, commEvent);
  }
};

TEST_F(ContentionTest, CalibrationCountsPassesOverItsWindow) {
  struct Case {
    int64_t quantumUs;
    int16_t expected;
  } cases[] = {{10, 100}, {1, 1000}, {8, 125}};
  for (const Case& c : cases) {
    SimPlatform sim(c.quantumUs);
    Kelvane form(sim.Seams());
    ConnectHandlers(form);
    EXPECT_EQ(EvalMsec(form.run, *form.Timer_EvalMsec, form.platform.pump), c.expected) << c.quantumUs;
    EXPECT_FALSE(form.run.bBusIdle);
    EXPECT_FALSE(form.Timer_EvalMsec->Enabled());
    EXPECT_EQ(form.Timer_EvalMsec->Interval(), kCalibrationMs);
  }
}

TEST_F(ContentionTest, CalibrationRoundsHalvesToEven) {
  // 2 ms at 400 us a pass is 5 passes: 2.5 a millisecond gives 2.
  SimPlatform slow(400);
  Kelvane slowForm(slow.Seams());
  ConnectHandlers(slowForm);
  EXPECT_EQ(EvalMsec(slowForm.run, *slowForm.Timer_EvalMsec, slowForm.platform.pump), 2);
  // 7 passes, 3.5 a millisecond, gives 4.
  SimPlatform sim(10);
  Kelvane form(sim.Seams());
  ConnectHandlers(form);
  sim.pump.SetOnPass([&] {
    if (sim.pump.PassCount() == 7) OnTimerEvalMsec(form.run, *form.Timer_EvalMsec);
  });
  EXPECT_EQ(EvalMsec(form.run, *form.Timer_EvalMsec, form.platform.pump), 4);
}

TEST(PassesPerMsTest, RoundsAndLimitsToSixteenBits) {
  EXPECT_EQ(PassesPerMs(1250, 500), 2);
  EXPECT_EQ(PassesPerMs(1750, 500), 4);
  EXPECT_EQ(PassesPerMs(16'383'500, 500), 32767);
  EXPECT_EQ(PassesPerMs(16'384'000, 500), 32767);  // 32768 and above are limited
  EXPECT_EQ(PassesPerMs(1e12, 500), 32767);
}

TEST_F(ContentionTest, AProbeWatchesTheBusForItsWindowWithoutSpinning) {
  Kelvane& form = Form();
  form.settings.iContention = kContentionCts;
  int64_t passes = 0;
  EXPECT_EQ(TimeOf([&] { passes = PassesOf([&] { EXPECT_TRUE(CheckBusFree(form.run, form.platform.pump)); }); }),
            kProbeUs);
  EXPECT_LE(passes, 2);  // it sleeps through the window instead of counting passes

  // Activity inside the window makes the probe report a busy bus; activity after it does not.
  sim_.serial.ScheduleEvent(sim_.pump.NowUs() + 50, kCommEvCts);
  EXPECT_FALSE(CheckBusFree(form.run, form.platform.pump));
  sim_.serial.ScheduleEvent(sim_.pump.NowUs() + kProbeUs + 50, kCommEvCts);
  EXPECT_TRUE(CheckBusFree(form.run, form.platform.pump));
}

TEST_F(ContentionTest, SoftModeWaitsForTheGapAtMostFiveSeconds) {
  Kelvane& form = Form();
  form.settings.iContention = kContentionSoft;
  form.run.bBusIdle = true;
  EXPECT_EQ(PassesOf([&] { EXPECT_TRUE(SendIBusMsg(form.settings, form.run, form.platform, "A")); }), 0);
  form.run.bBusIdle = false;
  int64_t passes = 0;
  EXPECT_EQ(TimeOf([&] { passes = PassesOf([&] { EXPECT_TRUE(SendIBusMsg(form.settings, form.run, form.platform, "B")); }); }),
            kReplyWaitUs);
  EXPECT_LE(passes, 2);
  EXPECT_EQ(sim_.serial.Written(), (std::vector<std::string>{"A", "B"}));

  // The gap timer's tick ends the wait early.
  form.run.bBusIdle = false;
  form.countdown.MsgDetectTimer->SetInterval(20);
  form.countdown.MsgDetectTimer->SetEnabled(true);
  EXPECT_EQ(TimeOf([&] { SendIBusMsg(form.settings, form.run, form.platform, "C"); }), 20'000);
  EXPECT_TRUE(form.run.bBusIdle);

  // Bytes every 5 ms keep the bus busy: the bytes are handled as they come, and the reply is
  // written at the limit all the same.
  form.run.bBusIdle = false;
  for (int64_t t = 5'000; t < 7'000'000; t += 5'000) {
    sim_.serial.ScheduleEvent(sim_.pump.NowUs() + t, kCommEvCd);
  }
  passes = 0;
  EXPECT_EQ(TimeOf([&] { passes = PassesOf([&] { EXPECT_TRUE(SendIBusMsg(form.settings, form.run, form.platform, "D")); }); }),
            kReplyWaitUs);
  EXPECT_LT(passes, 2 * 1000 + 10);  // about one pass for each event, none in between
}

TEST_F(ContentionTest, ProbingModesWaitForAQuietProbe) {
  // In each mode, activity of its line holds the message back until a probe sees none.
  struct Case {
    int16_t mode;
    int16_t activity;
    bool holdsBack;
  } cases[] = {{kContentionCtsRts, kCommEvCts, false}, {kContentionRing, kCommEvRing, true},
               {kContentionCts, kCommEvCts, true},     {kContentionCd, kCommEvCd, true},
               {kContentionDsr, kCommEvDsr, true},     {kContentionCts, kCommEvCd, false}};
  for (const Case& c : cases) {
    form_.reset();
    Kelvane& form = Form();
    form.settings.iContention = c.mode;
    // Activity every 50 us for 3 ms: no probe window inside it is quiet.
    ScheduleActivity(c.activity, 50, 3'000);
    const int64_t took = TimeOf([&] { EXPECT_TRUE(SendIBusMsg(form.settings, form.run, form.platform, "X")); });
    sim_.pump.RunFor(10'000);  // the rest of the activity, before the next case
    if (c.holdsBack) {
      EXPECT_GE(took, 3'000) << "mode " << c.mode;
      EXPECT_LE(took, 3'000 + 2 * kProbeUs + 20) << "mode " << c.mode;
    } else {
      EXPECT_EQ(took, kProbeUs) << "mode " << c.mode;
    }
  }
}

TEST_F(ContentionTest, ALineThatNeverFallsQuietKeepsTheMessageBackFiveSeconds) {
  for (int16_t mode : {kContentionRing, kContentionCts, kContentionCd, kContentionDsr}) {
    form_.reset();
    Kelvane& form = Form();
    form.settings.iContention = mode;
    const int16_t activity = mode == kContentionRing ? kCommEvRing
                             : mode == kContentionCts ? kCommEvCts
                             : mode == kContentionCd  ? kCommEvCd
                                                      : kCommEvDsr;
    ScheduleActivity(activity, 50, 6'000'000);
    const size_t written = sim_.serial.Written().size();
    const int64_t took = TimeOf([&] { EXPECT_FALSE(SendIBusMsg(form.settings, form.run, form.platform, "X")); });
    EXPECT_GE(took, kReplyWaitUs) << "mode " << mode;
    EXPECT_LT(took, kReplyWaitUs + kProbeRetryUs + kProbeUs + 20) << "mode " << mode;
    EXPECT_EQ(sim_.serial.Written().size(), written) << "nothing is sent, mode " << mode;
    sim_.pump.RunFor(2'000'000);
  }
}

TEST_F(ContentionTest, WriteFailures) {
  Kelvane& form = Form();
  form.settings.iContention = 1;
  sim_.serial.SetWriteFails(true);
  EXPECT_FALSE(SendIBusMsg(form.settings, form.run, form.platform, "X"));
  sim_.serial.SetWriteFails(false);
  sim_.serial.Close();
  EXPECT_FALSE(SendIBusMsg(form.settings, form.run, form.platform, "X"));
}

TEST_F(ContentionTest, SwitchedLine) {
  struct Case {
    int16_t line;
    bool high;
    const char* label;
    bool rts;
    bool dtr;
  } cases[] = {{0, true, "No", false, false},     {1, true, "RTS HIGH", true, false},
               {1, false, "RTS LOW", false, false}, {2, true, "DTR HIGH", false, true},
               {2, false, "DTR LOW", false, false}, {7, true, "UNKNOW??", false, false}};
  for (const Case& c : cases) {
    form_.reset();
    sim_.journal.Clear();
    Kelvane& form = Form();
    form.settings.iSwitchedLine = c.line;
    SetSwitchedLine(form.settings, form.link, form.platform, c.high);
    EXPECT_EQ(sim_.view.Label(StatusLabel::SwitchedLine), c.label);
    EXPECT_EQ(sim_.serial.Rts(), c.rts);
    EXPECT_EQ(sim_.serial.Dtr(), c.dtr);
    int lineCalls = 0;
    for (const std::string& e : sim_.journal.entries) {
      if (e.rfind("serial rts", 0) == 0 || e.rfind("serial dtr", 0) == 0) ++lineCalls;
    }
    EXPECT_EQ(lineCalls, (c.line == 1 || c.line == 2) ? 1 : 0) << c.line;
  }
}

TEST_F(ContentionTest, GapTimerTickMarksTheBusIdleAndStartsTheCountdown) {
  Kelvane& form = Form();
  form.run.bBusIdle = false;
  form.countdown.MsgDetectTimer->SetInterval(30);
  form.countdown.MsgDetectTimer->SetEnabled(true);
  form.countdown.TmrShutDown->SetEnabled(false);
  sim_.pump.RunFor(29'000);
  EXPECT_FALSE(form.run.bBusIdle);
  sim_.pump.RunFor(2'000);
  EXPECT_TRUE(form.run.bBusIdle);
  EXPECT_FALSE(form.countdown.MsgDetectTimer->Enabled());
  EXPECT_TRUE(form.countdown.TmrShutDown->Enabled());
}

}  // namespace
}  // namespace kelvane
