// Calibration, the bus-free probe, transmitting in each contention mode and the switched
// line, counted in pump passes on the simulated platform.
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
};

TEST_F(ContentionTest, CalibrationCountsPassesOverHalfASecond) {
  struct Case {
    int64_t quantumUs;
    int16_t expected;
  } cases[] = {{10, 100}, {1, 1000}, {8, 125}};
  for (const Case& c : cases) {
    SimPlatform sim(c.quantumUs);
    Kelvane form(sim.Seams());
    ConnectHandlers(form);
    EXPECT_EQ(EvalMsec(form), c.expected) << c.quantumUs;
    EXPECT_FALSE(form.bBusIdle);
    EXPECT_FALSE(form.Timer_EvalMsec->Enabled());
    EXPECT_EQ(form.Timer_EvalMsec->Interval(), 500);
  }
}

TEST_F(ContentionTest, CalibrationRoundsHalvesToEven) {
  // 500 ms at 400 us a pass is 1250 passes: 2.5 a millisecond gives 2.
  SimPlatform slow(400);
  Kelvane slowForm(slow.Seams());
  ConnectHandlers(slowForm);
  EXPECT_EQ(EvalMsec(slowForm), 2);
  // 1750 passes, 3.5 a millisecond, gives 4.
  SimPlatform sim(10);
  Kelvane form(sim.Seams());
  ConnectHandlers(form);
  sim.pump.SetOnPass([&] {
    if (sim.pump.PassCount() == 1750) OnTimerEvalMsec(form);
  });
  EXPECT_EQ(EvalMsec(form), 4);
}

TEST(PassesPerMsTest, RoundsAndLimitsToSixteenBits) {
  EXPECT_EQ(PassesPerMs(1250, 500), 2);
  EXPECT_EQ(PassesPerMs(1750, 500), 4);
  EXPECT_EQ(PassesPerMs(16'383'500, 500), 32767);
  EXPECT_EQ(PassesPerMs(16'384'000, 500), 32767);  // 32768 and above are limited
  EXPECT_EQ(PassesPerMs(1e12, 500), 32767);
}

TEST_F(ContentionTest, ProbePassCounts) {
  struct Case {
    int32_t loopsPerMs;
    int64_t passes;
  } cases[] = {{100, 11}, {123, 14}, {0, 0}, {1, 1}, {9, 1}, {10, 2}};
  Kelvane& form = Form();
  for (const Case& c : cases) {
    form.iLoopsPerMs = c.loopsPerMs;
    EXPECT_EQ(PassesOf([&] { EXPECT_TRUE(CheckBusFree(form)); }), c.passes) << c.loopsPerMs;
  }
}

TEST_F(ContentionTest, SoftModeWaitsForTheGapAtMostFiveSeconds) {
  Kelvane& form = Form();
  form.iContention = 0;
  form.iLoopsPerMs = 2;
  form.bBusIdle = true;
  EXPECT_EQ(PassesOf([&] { EXPECT_TRUE(SendIBusMsg(form, "A")); }), 0);
  form.bBusIdle = false;
  EXPECT_EQ(PassesOf([&] { SendIBusMsg(form, "B"); }), 10000);
  EXPECT_EQ(sim_.serial.Written(), (std::vector<std::string>{"A", "B"}));

  // The gap timer's tick ends the wait early.
  form.bBusIdle = false;
  form.MsgDetectTimer->SetInterval(20);
  form.MsgDetectTimer->SetEnabled(true);
  form.iLoopsPerMs = 100;
  int64_t passes = PassesOf([&] { SendIBusMsg(form, "C"); });
  EXPECT_EQ(passes, 2000);  // 20 ms at 10 us a pass
  EXPECT_TRUE(form.bBusIdle);

  form.iLoopsPerMs = 0;
  form.bBusIdle = false;
  EXPECT_EQ(PassesOf([&] { SendIBusMsg(form, "D"); }), 0);
}

TEST_F(ContentionTest, ProbingModesWaitForAQuietProbe) {
  // In each mode, activity in the first probes holds the message back.
  struct Case {
    int16_t mode;
    int16_t activity;
    int busyProbes;
  } cases[] = {{1, kCommEvCts, 0}, {2, kCommEvRing, 3}, {3, kCommEvCts, 2},
               {4, kCommEvCd, 1},  {5, kCommEvDsr, 2},  {3, kCommEvCd, 0}};
  for (const Case& c : cases) {
    form_.reset();
    Kelvane& form = Form();
    form.iContention = c.mode;
    form.iLoopsPerMs = 100;
    int probePass = 0;
    int probes = 0;
    sim_.pump.SetOnPass([&] {
      // Each probe is 11 passes, then one pass between probes.
      if (probePass++ % 12 == 5 && probes++ < c.busyProbes) {
        sim_.serial.RaiseNow(SerialEvent{c.activity, {}});
      }
    });
    int64_t passes = PassesOf([&] { EXPECT_TRUE(SendIBusMsg(form, "X")); });
    sim_.pump.SetOnPass(nullptr);
    int busy = c.mode == 1 || (c.mode == 3 && c.activity == kCommEvCd) ? 0 : c.busyProbes;
    EXPECT_EQ(passes, busy * 12 + 11) << "mode " << c.mode;
  }
}

TEST_F(ContentionTest, WriteFailures) {
  Kelvane& form = Form();
  form.iContention = 1;
  sim_.serial.SetWriteFails(true);
  EXPECT_FALSE(SendIBusMsg(form, "X"));
  sim_.serial.SetWriteFails(false);
  sim_.serial.Close();
  EXPECT_FALSE(SendIBusMsg(form, "X"));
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
    form.iSwitchedLine = c.line;
    SetSwitchedLine(form, c.high);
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
  form.bBusIdle = false;
  form.MsgDetectTimer->SetInterval(30);
  form.MsgDetectTimer->SetEnabled(true);
  form.TmrShutDown->SetEnabled(false);
  sim_.pump.RunFor(29'000);
  EXPECT_FALSE(form.bBusIdle);
  sim_.pump.RunFor(2'000);
  EXPECT_TRUE(form.bBusIdle);
  EXPECT_FALSE(form.MsgDetectTimer->Enabled());
  EXPECT_TRUE(form.TmrShutDown->Enabled());
}

}  // namespace
}  // namespace kelvane
