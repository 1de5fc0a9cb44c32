// The start-up sequence as seen through the seams, the unload handler, Exit and About.
#include "program/startup.h"

#include <algorithm>
#include <sstream>

#include "buslink/contention.h"
#include "support/kelvane_fixture.h"
#include "version.h"

namespace kelvane {
namespace {

// A complete configuration; each "Key=value" line of `extraSettings` replaces the base line
// of that key or is added.
std::string Ini(const std::string& extraSettings) {
  std::vector<std::string> lines{"ComPort=2",          "InterMsgDelay=25",      "IBusIdleTime=4",
                                 "UrgentReboot=Reboot", "AppForceForeground=Raise", "SwitchedLine=1",
                                 "ProcessEvents=True"};
  std::istringstream extra(extraSettings);
  for (std::string line; std::getline(extra, line);) {
    std::string key = line.substr(0, line.find('='));
    auto same = std::find_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.substr(0, l.find('=')) == key; });
    if (same != lines.end()) *same = line; else lines.push_back(line);
  }
  std::string text = "[Settings]\n";
  for (const std::string& line : lines) text += line + "\n";
  return text +
         "[IBusIdsDefine]\nVolume=3\nReboot=9\nRaise=8\nIdle=1\n"
         "[ID:Volume]\nMsgTemplate=500432\nParse=True\n";
}

class StartupTest : public KelvaneFixture {
 protected:
  void Start(const std::string& extraSettings) {
    WriteIni(Ini(extraSettings));
    FormLoad(Form(), iniPath_);
  }

  // The journal entries that start with one of the prefixes, in order.
  std::vector<std::string> Journal(std::initializer_list<const char*> prefixes) {
    std::vector<std::string> picked;
    for (const std::string& entry : sim_.journal.entries) {
      for (const char* prefix : prefixes) {
        if (entry.rfind(prefix, 0) == 0) {
          picked.push_back(entry);
          break;
        }
      }
    }
    return picked;
  }
};

TEST_F(StartupTest, StepsInOrder) {
  Form();
  sim_.journal.Clear();
  Start("");
  EXPECT_EQ(Journal({"view", "serial", "timer MsgDetectTimer", "timer TmrShutDown",
                     "timer Timer_EvalMsec"}),
            (std::vector<std::string>{
                // the caption, then the calibration
                std::string("view caption Kelvane V") + kVersionText,
                "timer Timer_EvalMsec disabled",
                "timer Timer_EvalMsec interval " + std::to_string(kCalibrationMs),
                "timer Timer_EvalMsec enabled", "timer Timer_EvalMsec disabled",
                // the settings, then the message list
                "view label lbContentionMgt Soft",
                "view combo add Volume", "view combo add Reboot", "view combo add Raise",
                "view combo add Idle",
                // the gap timer, then the idle countdown
                "timer MsgDetectTimer disabled", "timer MsgDetectTimer interval 25",
                "timer TmrShutDown disabled", "timer TmrShutDown interval 60000",
                "timer MsgDetectTimer disabled", "timer TmrShutDown enabled",
                "view label lbShutCountDown 4 mn",
                // the serial port and the switched line, then the window
                "serial configure COM2", "serial open", "view label lblSerialPort COM2",
                "serial rts low", "view label LblSwitchedLine RTS LOW",
                "view visible true", "view minimized true",
            }));
  Kelvane& form = Form();
  EXPECT_EQ(form.run.iLoopsPerMs, 100);
  EXPECT_TRUE(form.run.bBusIdle);
  EXPECT_EQ(form.countdown.iShutCountDown, 4);
  EXPECT_TRUE(form.countdown.TmrShutDown->Enabled());
  EXPECT_TRUE(form.run.bProcessEvents);  // the switched line is low all the same
  EXPECT_FALSE(sim_.serial.Rts());
  // Each item carries the id value of the message it names, wherever sorting put it.
  ASSERT_EQ(sim_.view.ComboCount(), 4);
  for (int i = 0; i < 4; ++i) {
    const std::string name = sim_.view.ComboItemText(i);
    EXPECT_EQ(form.table.ById(static_cast<int16_t>(sim_.view.ComboItemData(i))).sName, name);
  }
  EXPECT_EQ(sim_.view.ComboItemText(0), "Idle");
  EXPECT_EQ(sim_.view.ComboSelectedIndex(), -1);
}

TEST_F(StartupTest, CountdownRunsAfterStartUpOnlyInSoftMode) {
  for (int mode : {1, 2, 3, 4, 5}) {
    form_.reset();
    Start("ContentionManagement=" + std::to_string(mode));
    EXPECT_FALSE(Form().countdown.TmrShutDown->Enabled()) << mode;
    EXPECT_FALSE(Form().countdown.MsgDetectTimer->Enabled()) << mode;
    EXPECT_EQ(sim_.view.Label(StatusLabel::ShutCountDown), "4 mn");
  }
}

TEST_F(StartupTest, InvalidPortIsReportedAndStartUpGoesOn) {
  Start("ComPort=7\nSetVisible=False\nSetMinimized=False");
  ASSERT_EQ(sim_.view.MessageBoxes().size(), 1u);
  EXPECT_EQ(sim_.view.MessageBoxes()[0].text,
            "Error when opening COM Port. Please specify a valid COM Port in the IBUS setting.");
  EXPECT_EQ(sim_.view.Label(StatusLabel::SerialPort), "COM7");
  EXPECT_FALSE(sim_.serial.IsOpen());
  EXPECT_FALSE(sim_.view.Visible());
  EXPECT_FALSE(sim_.view.Minimized());
  EXPECT_EQ(sim_.view.Label(StatusLabel::SwitchedLine), "RTS LOW");
}

TEST_F(StartupTest, ConfigurationErrorEndsBeforeThePortIsOpened) {
  WriteIni("[Settings]\nComPort=1\nInterMsgDelay=5\nIBusIdleTime=1\nUrgentReboot=R\n"
           "AppForceForeground=R\n[IBusIdsDefine]\nR=300\n");
  EXPECT_EQ(EndsWith([&] { FormLoad(Form(), iniPath_); }),
            "ERROR ! Id R has the id value 300, above 255, in section [IBusIdsDefine] in " + iniPath_);
  EXPECT_EQ(lastExitStatus_, kExitConfigError);
  EXPECT_EQ(sim_.serial.OpenCount(), 0);
  EXPECT_FALSE(sim_.view.Visible());
}

TEST_F(StartupTest, UnloadClosesThePortOnceAndExitDoesNot) {
  Start("");
  ASSERT_TRUE(sim_.serial.IsOpen());
  EXPECT_EQ(EndsWith([&] { sim_.view.Handlers().onExit(); }), "(no box)");
  EXPECT_EQ(lastExitStatus_, 0);
  EXPECT_EQ(sim_.serial.CloseCount(), 0);
  sim_.view.Handlers().onUnload();
  EXPECT_EQ(sim_.serial.CloseCount(), 1);
  EXPECT_FALSE(sim_.serial.IsOpen());
}

TEST_F(StartupTest, AboutAndClearLog) {
  Start("LogMode=True");
  EXPECT_EQ(AboutText(),
            "    Kelvane\r\nWritten by the Kelvane developers\r\n                  V " +
                std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + " Rev " +
                std::to_string(kVersionRevision));
  sim_.view.Handlers().onAbout();
  const SimMessageBox& box = sim_.view.MessageBoxes().back();
  EXPECT_EQ(box.text, AboutText());
  EXPECT_EQ(box.caption, "Kelvane");
  EXPECT_EQ(box.icon, MsgBoxIcon::None);
  EXPECT_EQ(box.buttons, MsgBoxButtons::Ok);
  sim_.view.Handlers().onClearLog();  // on an empty list: nothing
  EXPECT_TRUE(Log().empty());
  sim_.view.Select(3);  // "Volume"
  sim_.view.Handlers().onSimulate();
  EXPECT_EQ(Log().front(), "Process Msg Volume ()");
  sim_.view.Handlers().onClearLog();
  EXPECT_TRUE(Log().empty());
}

TEST_F(StartupTest, BytesFromThePortAreRecognisedAfterStartUp) {
  Start("LogMode=True");
  sim_.serial.ScheduleBytes(sim_.pump.NowUs() + 1000, "\x50\x04\x32");
  sim_.pump.RunFor(2000);
  EXPECT_EQ(Log(), (std::vector<std::string>{"Process Msg Volume ()", kSep}));
  EXPECT_FALSE(Form().countdown.TmrShutDown->Enabled());  // traffic stopped the countdown
}

// A service manager hears that start-up has finished, with the port's state, and, when it
// watches the program, WATCHDOG=1 from the event loop at half its interval; then the port's
// state again when the device is lost.
TEST_F(StartupTest, AServiceManagerHearsReadyThePortAndTheWatchdog) {
  sim_.process.watchdogMs = 1000;
  Start("");
  ReportReady(Form());
  ASSERT_EQ(sim_.process.notifications.size(), 1u);
  EXPECT_EQ(sim_.process.notifications[0], "READY=1\nSTATUS=COM2 open (COM2)");
  sim_.pump.RunFor(2'100'000);
  EXPECT_EQ(std::count(sim_.process.notifications.begin(), sim_.process.notifications.end(),
                       "WATCHDOG=1"),
            2);
  sim_.serial.SetOpenFails(true);
  sim_.serial.LoseDevice("hang-up");
  EXPECT_EQ(sim_.process.notifications.back(),
            "STATUS=COM2 lost (COM2), waiting for it to come back");
}

// The front end starts 3 s after Kelvane: the manager hears READY=1 as the wait begins, with
// the window it waits for, and the watchdog runs during the wait; once start-up has
// finished it hears the port's state, and READY=1 only that once.
TEST_F(StartupTest, WaitingForTheTargetWindowIsReportedReadyAndFeedsTheWatchdog) {
  sim_.process.watchdogMs = 1000;
  sim_.windows.AddWindowAt(3'000'000, 7, {"Front End", false, true});
  Start("AppCaptionSendEventTo=Front End");
  ASSERT_EQ(Form().run.hAppWnd, 7);
  const std::vector<std::string>& told = sim_.process.notifications;
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.front(),
            "READY=1\nSTATUS=waiting for the window \"Front End\" (AppCaptionSendEventTo)");
  EXPECT_GE(std::count(told.begin(), told.end(), "WATCHDOG=1"), 2);
  ReportReady(Form());
  EXPECT_EQ(told.back(), "STATUS=COM2 open (COM2)");
  EXPECT_EQ(std::count_if(told.begin(), told.end(),
                          [](const std::string& s) { return s.rfind("READY=1", 0) == 0; }),
            1);
}

// The service's status names the window as it is looked for: by its caption, its class or
// both.
TEST_F(StartupTest, TheStatusWhileWaitingNamesTheClass) {
  const struct {
    const char* settings;
    const char* status;
  } cases[] = {
      {"AppClassSendEventTo=vlc",
       "READY=1\nSTATUS=waiting for a window of the class \"vlc\" (AppClassSendEventTo)"},
      {"AppCaptionSendEventTo=Player\nAppClassSendEventTo=vlc",
       "READY=1\nSTATUS=waiting for the window \"Player\" of the class \"vlc\" "
       "(AppCaptionSendEventTo and AppClassSendEventTo)"},
  };
  for (const auto& c : cases) {
    form_.reset();
    sim_.process.notifications.clear();
    sim_.windows.AddWindowAt(sim_.pump.NowUs() + 1'000'000, 7, {"Player", false, true});
    sim_.windows.SetWindowClass(7, "vlc");
    Start(c.settings);
    EXPECT_EQ(Form().run.hAppWnd, 7);
    ASSERT_FALSE(sim_.process.notifications.empty());
    EXPECT_EQ(sim_.process.notifications.front(), c.status);
    sim_.windows.RemoveWindow(7);
  }
}

TEST_F(StartupTest, WithoutAWatchingManagerNoWatchdogRuns) {
  Start("");
  ReportReady(Form());
  sim_.pump.RunFor(5'000'000);
  EXPECT_EQ(sim_.process.notifications.size(), 1u);
  EXPECT_FALSE(Form().TmrWatchdog->Enabled());
}

TEST(DefaultIniPathTest, TheFolderAndTheNameAreJoinedWithThePlatformsSeparator) {
  SimProcess posix;
  posix.folder = "/opt/kelvane";
  EXPECT_EQ(DefaultIniPath(posix), "/opt/kelvane/KELVANE.INI");
  SimProcess windows;
  windows.folder = "C:\\Program Files\\Kelvane";
  windows.separator = '\\';
  EXPECT_EQ(DefaultIniPath(windows), "C:\\Program Files\\Kelvane\\KELVANE.INI");
}

// The players are followed from start-up on only when a definition uses Media=, so a
// configuration without it never touches the session bus.
TEST_F(StartupTest, ThePlayersAreFollowedOnlyForMedia) {
  Start("");
  EXPECT_EQ(sim_.media.follows, 0);
  form_.reset();
  WriteIni(Ini("MediaPlayer=vlc") + "Media=Next\n");  // in [ID:Volume]
  FormLoad(Form(), iniPath_);
  EXPECT_EQ(sim_.media.follows, 1);
  EXPECT_EQ(Form().settings.sMediaPlayer, "vlc");
}

}  // namespace
}  // namespace kelvane
