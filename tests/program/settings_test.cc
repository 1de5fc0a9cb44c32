// Reading and checking [Settings]: defaults, each check with its exact message, booleans,
// values that cannot be converted, and the order in which keys are read.
#include "program/settings.h"
#include "program/idle_countdown.h"

#include "support/kelvane_fixture.h"

namespace kelvane {
namespace {

// The two messages that UrgentReboot and AppForceForeground name; their id values, 9 and 8, are
// what the settings end up holding.
const char* const kIds = "[IBusIdsDefine]\nReboot=9\nRaise=8\n";

// Each Load builds a new form from a newly written file, so one test can go through many
// configurations. The simulated platform is kept, including its clock and message boxes.
class SettingsTest : public KelvaneFixture {
 protected:
  // Loads [Settings] with the given body and the two messages it may name.
  void Load(const std::string& settings) {
    // Without this, values from the previous Load could pass for ones read now.
    form_.reset();
    // The added line break closes the body's last line, so callers may leave it open and the next
    // section still starts on a line of its own.
    WriteIni("[Settings]\n" + settings + "\n" + kIds);
    LoadSettings(Form());
  }
};

// Each of these keys is required in mode Soft: leaving out any one ends the load with an error.
// Tests search for the exact text, such as InterMsgDelay=20, and replace it by length, so a
// changed value here must be changed there too.
const char* const kMinimal =
    "ComPort=1\nInterMsgDelay=20\nIBusIdleTime=5\nUrgentReboot=Reboot\nAppForceForeground=Raise\n";

// Keys that are absent give a visible, minimized window, mode Soft, no logging and no event
// processing.
TEST_F(SettingsTest, MinimalSectionGivesTheDefaults) {
  Load(kMinimal);
  Kelvane& form = Form();
  EXPECT_TRUE(form.settings.bSetVisible);
  EXPECT_TRUE(form.settings.bSetMinimized);
  EXPECT_FALSE(form.run.bLogMode);
  EXPECT_EQ(form.settings.iComPort, 1);
  EXPECT_EQ(form.settings.iContention, 0);
  EXPECT_EQ(sim_.view.Label(StatusLabel::ContentionMgt), "Soft");
  EXPECT_EQ(form.settings.iInterMsgDelay, 20);
  EXPECT_EQ(form.settings.iSwitchedLine, 0);
  EXPECT_EQ(form.settings.vIdleTime, "5");
  EXPECT_EQ(form.run.hAppWnd, 0);
  EXPECT_FALSE(form.run.bProcessEvents);
  EXPECT_EQ(form.settings.iUrgentRebootId, 9);
  EXPECT_FALSE(form.settings.bForceForegroundOnEvent);
  EXPECT_EQ(form.settings.iAppForegroundId, 8);
  EXPECT_TRUE(form.settings.sComDevice.empty());
  EXPECT_EQ(form.oIniFile.Section(), "Settings");
  // With neither a caption nor a class configured, the window list is not searched at all.
  EXPECT_EQ(sim_.windows.FindCount(), 0);
}

TEST_F(SettingsTest, EveryKeyRead) {
  // Almost every value differs from its default, so a key that was not read would show. LogMode is
  // the exception: it is read as true and then overruled by SetVisible=false.
  Load(std::string(kMinimal) +
       "SetVisible=false\nSetMinimized=0\nLogMode=TRUE\nContentionManagement=4\n"
       "SwitchedLine=2\nProcessEvents=1\nAppForceForeGroundOnEvent=true\nComDevice=/dev/ttyUSB0\n");
  Kelvane& form = Form();
  EXPECT_FALSE(form.settings.bSetVisible);
  EXPECT_FALSE(form.settings.bSetMinimized);
  EXPECT_FALSE(form.run.bLogMode);  // logging needs a visible window
  EXPECT_EQ(sim_.view.Label(StatusLabel::ContentionMgt), "CD");
  EXPECT_EQ(form.settings.iSwitchedLine, 2);
  EXPECT_TRUE(form.run.bProcessEvents);
  EXPECT_TRUE(form.settings.bForceForegroundOnEvent);
  EXPECT_EQ(form.settings.sComDevice, "/dev/ttyUSB0");
}

TEST_F(SettingsTest, BooleansAndContentionLabels) {
  const char* labels[] = {"Soft", "CTS/RTS", "Ring", "CTS", "CD", "DSR"};
  // Odd modes write LogMode=1 and SetVisible=TRUE, even ones LogMode=true and SetVisible=1, so
  // both spellings of true are tried for both keys. SetVisible must be true here, or LogMode would
  // be switched off.
  for (int mode = 0; mode <= 5; ++mode) {
    Load(std::string(kMinimal) + "ContentionManagement=" + std::to_string(mode) +
         "\nLogMode=" + (mode % 2 ? "1" : "true") + "\nSetVisible=" + (mode % 2 ? "TRUE" : "1"));
    EXPECT_EQ(sim_.view.Label(StatusLabel::ContentionMgt), labels[mode]);
    EXPECT_TRUE(Form().run.bLogMode);
  }
  // Logging is off by default as well, so these two loads mainly show that false and 0 are
  // accepted as booleans.
  Load(std::string(kMinimal) + "LogMode=false");
  EXPECT_FALSE(Form().run.bLogMode);
  Load(std::string(kMinimal) + "LogMode=0");
  EXPECT_FALSE(Form().run.bLogMode);
}

// Missing keys and values out of range get a message of their own for each key, while text that is
// no number or boolean, or a number too large such as 40000 minutes, gets the one that quotes key
// and value.
TEST_F(SettingsTest, ChecksAndTheirMessages) {
  // Cuts the key's whole line, line break included, out of the minimal section. A case that tests
  // a bad value puts its own line in front of the result, so the key does not appear twice. The
  // key must be present, since erasing from a position that was not found throws.
  auto without = [](const std::string& key) {
    std::string text = kMinimal;
    size_t at = text.find(key + "=");
    text.erase(at, text.find('\n', at) - at + 1);
    return text;
  };
  // The expected message stops before the path of the file, which is appended when comparing.
  struct Case {
    std::string settings;
    std::string message;
  } cases[] = {
      {without("ComPort"), "ERROR ! No valid COM port in "},
      {"ComPort=-1\n" + without("ComPort"), "ERROR ! No valid COM port in "},
      {std::string(kMinimal) + "ContentionManagement=6", "ERROR ! Invalid contention management value in "},
      // Reported before InterMsgDelay is read: that one would fail too.
      {"ContentionManagement=-1\nInterMsgDelay=-3\n" + without("InterMsgDelay"),
       "ERROR ! Invalid contention management value in "},
      {"ContentionManagement=1\n" + without("InterMsgDelay"), "ERROR ! No valid inter message delay in "},
      // Mode Soft needs the gap too, or the bus would never count as idle again.
      {without("InterMsgDelay"), "ERROR ! No valid inter message delay in "},
      {"InterMsgDelay=-5\n" + without("InterMsgDelay"), "ERROR ! No valid inter message delay in "},
      {std::string(kMinimal) + "SwitchedLine=3", "ERROR ! Invalid switched line value in "},
      {without("IBusIdleTime"), "ERROR ! No valid IBus idle time in "},
      {"IBusIdleTime=-0.5\n" + without("IBusIdleTime"), "ERROR ! No valid IBus idle time in "},
      {without("UrgentReboot"), "ERROR ! No valid Urgent Reboot IBus id in "},
      {"UrgentReboot=Nobody\n" + without("UrgentReboot"), "ERROR ! No valid Urgent Reboot IBus id in "},
      {without("AppForceForeground"), "ERROR ! No valid App Foreground IBus id in "},
      // Values that cannot be converted name the key and the value.
      {"ComPort=COM1\n" + without("ComPort"), "ERROR ! Invalid value \"COM1\" for ComPort in section [Settings] in "},
      {std::string(kMinimal) + "LogMode=yes", "ERROR ! Invalid value \"yes\" for LogMode in section [Settings] in "},
      {"IBusIdleTime=ten\n" + without("IBusIdleTime"),
       "ERROR ! Invalid value \"ten\" for IBusIdleTime in section [Settings] in "},
      {"IBusIdleTime=40000\n" + without("IBusIdleTime"),
       "ERROR ! Invalid value \"40000\" for IBusIdleTime in section [Settings] in "},
      {"InterMsgDelay=99999\n" + without("InterMsgDelay"),
       "ERROR ! Invalid value \"99999\" for InterMsgDelay in section [Settings] in "},
  };
  for (const Case& c : cases) {
    // EndsWith runs the load and returns the text of the box with which the program ended, so a
    // load that wrongly succeeds fails the comparison.
    EXPECT_EQ(EndsWith([&] { Load(c.settings); }), c.message + iniPath_) << c.settings;
    EXPECT_EQ(sim_.view.MessageBoxes().back().icon, MsgBoxIcon::Error);
    EXPECT_EQ(sim_.view.MessageBoxes().back().caption, "Kelvane");
  }
}

// The idle time is converted once, when it is read, as every number of the file is: rounded
// a half to the even neighbour, "&H" for hexadecimal. The text stays as written, for showing.
TEST_F(SettingsTest, IdleTimeIsConvertedOnceToWholeMinutes) {
  // &H1E is 1*16+14 = 30, and 32767 is the largest value an int16_t holds. The value -0 passes as
  // zero, while -0.5 is refused in the checks above although it would round to 0, so the sign has
  // to be judged before rounding.
  const struct {
    std::string text;
    int16_t minutes;
  } cases[] = {{"2.5", 2}, {"3.5", 4}, {"&H1E", 30}, {"0.4", 0}, {"-0", 0}, {"32767", 32767}};
  for (const auto& c : cases) {
    std::string text = kMinimal;
    // 14 is the length of IBusIdleTime=5, so the line is replaced in place.
    text.replace(text.find("IBusIdleTime=5"), 14, "IBusIdleTime=" + c.text);
    Load(text);
    Kelvane& form = Form();
    EXPECT_EQ(form.settings.vIdleTime, c.text);
    EXPECT_EQ(form.settings.iIdleMinutes, c.minutes) << c.text;
    // No case yields -7, so the comparison below holds only if the reload really stored the
    // minutes.
    form.countdown.iShutCountDown = -7;
    ReloadShutCountDown(form.countdown, form.settings);
    EXPECT_EQ(form.countdown.iShutCountDown, c.minutes) << c.text;
  }
}

// Zero is a valid port number and a valid idle time; only negative values are refused for these
// two.
TEST_F(SettingsTest, AcceptedEdgeValues) {
  std::string text = kMinimal;
  text.replace(text.find("ComPort=1"), 9, "ComPort=0");
  text.replace(text.find("IBusIdleTime=5"), 14, "IBusIdleTime=0");
  Load(text);
  EXPECT_EQ(Form().settings.iComPort, 0);
  EXPECT_EQ(Form().settings.vIdleTime, "0");
  // Modes without a gap timer accept a missing delay.
  text = kMinimal;
  // The delay's line gives way to mode CTS, so the key is absent while the rest of the section
  // stays complete.
  text.replace(text.find("InterMsgDelay=20"), 16, "ContentionManagement=3");
  Load(text);
  // An absent delay is held as -1.
  EXPECT_EQ(Form().settings.iInterMsgDelay, -1);
}

// The nameless key =7 could match a lookup of the empty name and give the id value 7. The missing
// UrgentReboot must still be reported.
TEST_F(SettingsTest, AnEmptyMessageNameIsNoMessageEvenWithANamelessKey) {
  form_.reset();
  std::string text = kMinimal;
  text.erase(text.find("UrgentReboot=Reboot\n"), 20);
  // Written directly because Load would append its own message list, which has no nameless key.
  WriteIni("[Settings]\n" + text + "[IBusIdsDefine]\nReboot=9\nRaise=8\n=7\n");
  EXPECT_EQ(EndsWith([&] { LoadSettings(Form()); }),
            "ERROR ! No valid Urgent Reboot IBus id in " + iniPath_);
}

// With no file every key counts as missing, and ComPort is the first one whose absence is an
// error.
TEST_F(SettingsTest, MissingFileStopsAtComPort) {
  form_.reset();
  sim_.files.Remove(iniPath_);
  EXPECT_EQ(EndsWith([&] { LoadSettings(Form()); }), "ERROR ! No valid COM port in " + iniPath_);
}

// The unknown message name is in the file from the beginning, but the load first waits 2 s for the
// window and only then reports it.
TEST_F(SettingsTest, MessageNamesAreCheckedOnlyAfterTheTargetWindowWasFound) {
  sim_.windows.AddWindowAt(2'000'000, 31, {"Front End", false, true});
  std::string text = kMinimal;
  text.replace(text.find("UrgentReboot=Reboot"), 19, "UrgentReboot=Missing");
  EXPECT_EQ(EndsWith([&] { Load(text + "AppCaptionSendEventTo=Front End\n"); }),
            "ERROR ! No valid Urgent Reboot IBus id in " + iniPath_);
  // The window's handle is already stored when the load ends with the error, which shows that the
  // search came first.
  EXPECT_EQ(Form().run.hAppWnd, 31);
  EXPECT_GE(sim_.pump.NowUs(), 2'000'000);
}

// A class alone is a target too: start-up waits for a window of that class.
TEST_F(SettingsTest, StartUpWaitsForAWindowOfTheClass) {
  // This window is present from the start but has not been given the class, so taking it would
  // mean that the class was ignored.
  sim_.windows.AddWindow(30, {"Front End", false, true});
  sim_.windows.AddWindowAt(1'000'000, 31, {"Some track", false, true});
  // The class is set before the window appears at 1 s, so it can be recognised as soon as it is
  // there.
  sim_.windows.SetWindowClass(31, "vlc");
  Load(std::string(kMinimal) + "AppClassSendEventTo=vlc\n");
  EXPECT_EQ(Form().settings.sAppClass, "vlc");
  // Window 31 is found although its caption is not configured anywhere.
  EXPECT_EQ(Form().run.hAppWnd, 31);
}

}  // namespace
}  // namespace kelvane
