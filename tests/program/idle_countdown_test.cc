// The idle countdown over simulated hours: dispatch of the idle message, repetition, the
// negative count of an idle time of 0 and its floor, traffic stopping and restarting it, and
// a table without an idle message.
#include "program/idle_countdown.h"

#include "buslink/contention.h"
#include "support/kelvane_fixture.h"
#include "support/sample_ini.h"

namespace kelvane {
namespace {

constexpr int64_t kMinute = 60'000'000;

class IdleCountdownTest : public KelvaneFixture {
 protected:
  // A form in mode Soft with a 100 ms gap, the countdown started as start-up starts it.
  Kelvane& Start(int16_t idleMinutes) {
    Kelvane& form = Form();
    form.run.bLogMode = true;
    form.settings.iIdleMinutes = idleMinutes;
    form.settings.iContention = 0;
    AddDef(ParsedDef(0, "First", "0102"));
    AddDef(ParsedDef(1, "Idle", ""));
    OpenPort();
    form.countdown.MsgDetectTimer->SetEnabled(false);
    form.countdown.MsgDetectTimer->SetInterval(100);
    form.countdown.TmrShutDown->SetEnabled(false);
    form.countdown.TmrShutDown->SetInterval(60000);
    ReloadShutCountDown(form.countdown, form.settings);
    OnMsgDetectTimer(form.countdown, form.run, form.platform.pump);
    return form;
  }

  int IdleDispatches() {
    return static_cast<int>(std::count(Log().begin(), Log().end(), "Process Msg Idle (Idle label)"));
  }
};

TEST_F(IdleCountdownTest, DispatchesEveryIdleTimeWhileTheBusIsSilent) {
  Kelvane& form = Start(3);
  sim_.pump.RunUntil(3 * kMinute - 1000);
  EXPECT_EQ(IdleDispatches(), 0);
  EXPECT_EQ(form.countdown.iShutCountDown, 1);
  sim_.pump.RunUntil(3 * kMinute + 1000);
  EXPECT_EQ(IdleDispatches(), 1);
  EXPECT_EQ(form.countdown.iShutCountDown, 3);
  sim_.pump.RunUntil(60 * kMinute + 1000);
  EXPECT_EQ(IdleDispatches(), 20);
  EXPECT_TRUE(form.countdown.TmrShutDown->Enabled());
}

// The car is switched off and its bus falls silent: the idle message switches the PC off
// cleanly, once the idle time has passed, and asks for nothing else.
TEST_F(IdleCountdownTest, PowerOffOnTheIdleMessageAfterTheIdleTime) {
  Kelvane& form = Start(2);
  form.run.bProcessEvents = true;
  form.table.IBusMsgs[1].power = PowerAction::Off;
  sim_.pump.RunUntil(2 * kMinute - 1000);
  EXPECT_TRUE(sim_.power.calls.empty());
  sim_.pump.RunUntil(2 * kMinute + 1000);
  EXPECT_EQ(sim_.power.calls, std::vector<std::string>{"RequestPowerAction Off"});
  EXPECT_NE(std::find(Log().begin(), Log().end(), "Power was Off"), Log().end());
}

TEST_F(IdleCountdownTest, IdleTimeOfOneDispatchesAtTheFirstTickWithTheTimerStopped) {
  Kelvane& form = Start(1);
  form.run.bProcessEvents = true;
  form.table.IBusMsgs[1].sKeyboardMap = "{F12}";
  std::vector<bool> enabledDuringDispatch;
  sim_.keys.onSend = [&] { enabledDuringDispatch.push_back(form.countdown.TmrShutDown->Enabled()); };
  sim_.pump.RunUntil(kMinute + 1000);
  EXPECT_EQ(IdleDispatches(), 1);
  EXPECT_EQ(enabledDuringDispatch, std::vector<bool>{false});
  EXPECT_TRUE(form.countdown.TmrShutDown->Enabled());
}

TEST_F(IdleCountdownTest, IdleTimeOfZeroCountsBelowZeroAndStopsAtTheFloor) {
  Kelvane& form = Start(0);
  sim_.pump.RunUntil(3 * kMinute + 1000);
  EXPECT_EQ(form.countdown.iShutCountDown, -3);
  OnTimerRefresh(form.countdown, form.platform.view);
  EXPECT_EQ(sim_.view.Label(StatusLabel::ShutCountDown), "-3 mn");
  sim_.pump.RunUntil(32770 * kMinute);
  EXPECT_EQ(form.countdown.iShutCountDown, -32768);
  EXPECT_EQ(IdleDispatches(), 0);
}

TEST_F(IdleCountdownTest, TrafficStopsTheCountdownAndTheGapRestartsIt) {
  Kelvane& form = Start(2);
  sim_.pump.RunUntil(kMinute + 1000);
  EXPECT_EQ(form.countdown.iShutCountDown, 1);
  // Traffic at 1.5 minutes: stopped and reloaded; 100 ms later the gap timer restarts it.
  sim_.serial.ScheduleBytes(kMinute + kMinute / 2, "\x55");
  sim_.pump.RunUntil(kMinute + kMinute / 2 + 50'000);
  EXPECT_FALSE(form.countdown.TmrShutDown->Enabled());
  EXPECT_EQ(form.countdown.iShutCountDown, 2);
  sim_.pump.RunUntil(kMinute + kMinute / 2 + 200'000);
  EXPECT_TRUE(form.countdown.TmrShutDown->Enabled());
  // The first tick comes one minute after the gap: the idle message at 1.5 + 0.1 s + 2 min.
  sim_.pump.RunUntil(3 * kMinute + kMinute / 2 + 90'000);
  EXPECT_EQ(IdleDispatches(), 0);
  sim_.pump.RunUntil(3 * kMinute + kMinute / 2 + 110'000);
  EXPECT_EQ(IdleDispatches(), 1);
}

TEST_F(IdleCountdownTest, ReceptionDuringTheIdleDispatchReloadsTheCountdown) {
  Kelvane& form = Start(1);
  form.run.bProcessEvents = true;
  form.table.IBusMsgs[1].iReplyId = 0;  // the idle message replies, waiting for the gap
  form.table.IBusMsgs[0].sBytes = "\x01\x02";
  form.run.bBusIdle = false;
  form.countdown.MsgDetectTimer->SetEnabled(false);
  // While the reply waits, a byte arrives: the countdown is stopped and reloaded, and the
  // tick routine enables it again when the dispatch returns.
  sim_.serial.ScheduleBytes(kMinute + 1000, "\x09");
  bool marked = false;
  bool enabledAfterByte = true;
  int16_t countAfterByte = 0;
  sim_.pump.ScheduleAt(kMinute + 500, [&] {
    marked = true;
    form.countdown.iShutCountDown = 42;  // so that a reload can be told from the tick's own
    form.countdown.TmrShutDown->SetEnabled(true);
  });
  sim_.pump.ScheduleAt(kMinute + 1010, [&] {
    enabledAfterByte = form.countdown.TmrShutDown->Enabled();
    countAfterByte = form.countdown.iShutCountDown;
  });
  sim_.pump.RunUntil(kMinute + 200'000);
  EXPECT_TRUE(marked);
  EXPECT_FALSE(enabledAfterByte);
  EXPECT_EQ(countAfterByte, 1);
  EXPECT_EQ(IdleDispatches(), 1);
  EXPECT_TRUE(form.countdown.TmrShutDown->Enabled());
  EXPECT_EQ(sim_.serial.Written().size(), 1u);
}

TEST_F(IdleCountdownTest, RefreshShowsTheCountEveryFiveSeconds) {
  Kelvane& form = Start(7);
  sim_.pump.RunUntil(5'000'000 + 10);
  EXPECT_EQ(sim_.view.LabelHistory(StatusLabel::ShutCountDown), std::vector<std::string>{"7 mn"});
  form.countdown.iShutCountDown = 4;
  EXPECT_EQ(sim_.view.Label(StatusLabel::ShutCountDown), "7 mn");  // up to 5 s old
  sim_.pump.RunUntil(10'000'000 + 10);
  EXPECT_EQ(sim_.view.Label(StatusLabel::ShutCountDown), "4 mn");
}

// The sample configuration started as the program starts it, then ten idle minutes (its
// IBusIdleTime) and a second: with an idle message its keys are typed; without one nothing
// is dispatched, neither the first definition of the table (a button press) nor an urgent
// reboot listed first, and the countdown goes on as before.
TEST(IdleMessageTest, DispatchedOnlyWhenADefinitionHasIdOne) {
  auto edit = [](std::string ini, const std::string& from, const std::string& to) {
    const size_t at = ini.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? ini : ini.replace(at, from.size(), to);
  };
  const std::string noIdle = edit(kSampleIni, "\nIdle=1\n", "\n");
  const std::string rebootFirst =
      edit(edit(noIdle, "[IBusIdsDefine]\n", "[IBusIdsDefine]\nReboot=99\n"),
           "UrgentReboot=UrgentReboot", "UrgentReboot=Reboot");
  struct Case {
    const char* name;
    std::string ini;
    size_t keyStrings;
  } cases[] = {{"sample", kSampleIni, 1}, {"without Idle=1", noIdle, 0},
               {"Reboot=99 first", rebootFirst, 0}};
  for (const Case& c : cases) {
    SimPlatform sim;
    sim.files.AddFolder("/car");
    sim.files.Put("/car/KELVANE.INI", c.ini);
    Kelvane form(sim.Seams());
    ConnectHandlers(form);
    FormLoad(form, "/car/KELVANE.INI");
    sim.pump.RunUntil(sim.pump.NowUs() + 10 * kMinute + 1'000'000);
    EXPECT_EQ(sim.keys.sent.size(), c.keyStrings) << c.name;
    EXPECT_TRUE(sim.power.calls.empty()) << c.name;
    EXPECT_EQ(sim.view.Log().size(), c.keyStrings ? 3u : 0u) << c.name;
    // Reloaded at zero and running again.
    EXPECT_EQ(form.countdown.iShutCountDown, 10) << c.name;
    EXPECT_TRUE(form.countdown.TmrShutDown->Enabled()) << c.name;
    sim.pump.RunUntil(sim.pump.NowUs() + 10 * kMinute);
    EXPECT_EQ(sim.keys.sent.size(), 2 * c.keyStrings) << c.name;
  }
}

}  // namespace
}  // namespace kelvane
