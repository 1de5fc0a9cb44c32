// The configuration check: a good file is printed, a broken one stops at its first error,
// and neither waits for the target window nor touches the serial port.
#include "commands/config_check.h"

#include <sstream>

#include "support/kelvane_fixture.h"
#include "support/sample_ini.h"

namespace kelvane {
namespace {

using ConfigCheckTest = KelvaneFixture;

const char* const kGood =
    "[Settings]\nComPort=1\nComDevice=/tmp/bus\nInterMsgDelay=10\nIBusIdleTime=2\n"
    "UrgentReboot=Reboot\nAppForceForeground=Next\nAppCaptionSendEventTo=Nowhere\n"
    "[IBusIdsDefine]\nNext=1\nNextUp=2\nReboot=3\n"
    "[ID:Next]\nMsgTemplate=50046832\nParse=True\nKeyboardMap={RIGHT}\nReleaseID=NextUp\n"
    "ButtonState=True\nProcessEvents=Enable\nAppEventsDefine=Skip\n"
    "[WMUserEventsDefine]\nSkip=12\n";

// kGood with every section it names: only hints are left.
const std::string kHintsOnly = std::string(kGood) + "[ID:NextUp]\n[ID:Reboot]\n";

TEST_F(ConfigCheckTest, PrintsTheDefinitionsAndSettings) {
  WriteIni(kGood);
  std::ostringstream out;
  EXPECT_EQ(CheckConfiguration(Form(), iniPath_, out), 0);
  const std::string text = out.str();
  EXPECT_NE(text.find("name    id  template  parse  system  reply  release     button  events  "
                      "keystrokes  user event"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Next    1   50046832  yes    no      -      NextUp (2)  yes     ENABLE  "
                      "{RIGHT}     12"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("ContentionManagement       0 (Soft)"), std::string::npos) << text;
  EXPECT_NE(text.find("ComDevice                  /tmp/bus"), std::string::npos) << text;
  EXPECT_NE(text.find("AppCaptionSendEventTo      Nowhere"), std::string::npos) << text;
  // The target window is looked for once, for the warnings, and not waited for.
  EXPECT_EQ(sim_.windows.FindCount(), 1);
  EXPECT_NE(text.find("\nhint: [Settings] AppCaptionSendEventTo=Nowhere: no window"),
            std::string::npos)
      << text;
  EXPECT_EQ(sim_.serial.OpenCount(), 0);
  EXPECT_FALSE(sim_.serial.IsConfigured());
}

TEST_F(ConfigCheckTest, TextOfTheFileShowsAsTheWindowShowsItInAlignedColumns) {
  // A Latin-1 "é" in one name, a UTF-8 one in another: both show as the same character.
  std::string ini = kGood;
  ini.replace(ini.find("Next=1"), 6, "Caf\xE9=1");
  ini.replace(ini.find("[ID:Next]"), 9, "[ID:Caf\xE9]");
  ini.replace(ini.find("AppForceForeground=Next"), 23, "AppForceForeground=Caf\xE9");
  ini.replace(ini.find("KeyboardMap={RIGHT}"), 19, "KeyboardMap=r\xC3\xA9");
  WriteIni(ini);
  std::ostringstream out;
  EXPECT_EQ(CheckConfiguration(Form(), iniPath_, out), 0);
  const std::string text = out.str();
  EXPECT_NE(text.find("Caf\xC3\xA9    1   50046832  yes    no      -      NextUp (2)  yes     "
                      "ENABLE  r\xC3\xA9          12"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("AppForceForeground         Caf\xC3\xA9 (1)"), std::string::npos) << text;
}

// The actions on the PC have columns of their own once a definition has one; the command
// shows as the words the program will receive.
TEST_F(ConfigCheckTest, ShowsTheActionsOnThePc) {
  std::string ini = kHintsOnly + "[ID:Phone]\nMedia=Pause\nCommand=phone --dial \"the office\"\n";
  ini.insert(ini.find("[IBusIdsDefine]\n") + 16, "Phone=4\n");
  ini.insert(ini.find("[Settings]\n") + 11, "MediaPlayer=vlc\nAppClassSendEventTo=vlc\n");
  WriteIni(ini);
  std::ostringstream out;
  EXPECT_EQ(CheckConfiguration(Form(), iniPath_, out), 0);
  const std::string text = out.str();
  EXPECT_NE(text.find("keystrokes  user event  media  command                        power"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Pause  [phone] [--dial] [the office]  -"), std::string::npos) << text;
  EXPECT_NE(text.find("AppClassSendEventTo        vlc\nProcessEvents"), std::string::npos) << text;
  EXPECT_NE(text.find("MediaPlayer                vlc\n"), std::string::npos) << text;
}

TEST_F(ConfigCheckTest, StopsAtTheFirstError) {
  std::string broken = kGood;
  broken.replace(broken.find("ReleaseID=NextUp"), 16, "ReleaseID=Nope");
  WriteIni(broken);
  std::ostringstream out;
  EXPECT_EQ(EndsWith([&] { CheckConfiguration(Form(), iniPath_, out); }),
            "ERROR ! Release Msg ID Nope not defined in " + iniPath_);
  EXPECT_EQ(lastExitStatus_, 1);
  EXPECT_TRUE(out.str().empty());
}

// The device as it is on this machine is a hint: it says nothing of the file.
TEST_F(ConfigCheckTest, NotesASerialDeviceThatCannotBeOpenedAsConfigured) {
  WriteIni(kHintsOnly);
  sim_.serial.SetDeviceProblem("/tmp/bus does not exist: plug the adapter in");
  std::ostringstream out;
  EXPECT_EQ(CheckConfiguration(Form(), iniPath_, out, nullptr, true), 0);
  EXPECT_NE(out.str().find("\nhint: [Settings] ComDevice: /tmp/bus does not exist: plug the "
                           "adapter in\n"),
            std::string::npos)
      << out.str();
  EXPECT_FALSE(sim_.serial.IsConfigured());  // judged without touching the port
}

// Strict: any warning gives the status 1, hints do not; the sample has neither kind of
// fault, also where its adapter is not plugged in.
TEST_F(ConfigCheckTest, StrictFailsOnWarningsOnly) {
  std::string warned = kHintsOnly;
  warned.replace(warned.find("KeyboardMap={RIGHT}"), 19, "KeyboardMap=Right");
  struct Case {
    const char* name;
    std::string ini;
    int status, strictStatus;
  } cases[] = {{"hints only", kHintsOnly, 0, 0}, {"a warning", warned, 0, 1},
               {"the sample", kSampleIni, 0, 0}};
  for (const Case& c : cases) {
    WriteIni(c.ini);
    for (bool strict : {false, true}) {
      form_.reset();
      sim_.serial.SetDeviceProblem("/dev/ttyUSB0 does not exist: plug the adapter in");
      std::ostringstream out;
      EXPECT_EQ(CheckConfiguration(Form(), iniPath_, out, nullptr, strict),
                strict ? c.strictStatus : c.status)
          << c.name << (strict ? " strict\n" : "\n") << out.str();
      EXPECT_EQ(out.str().find("\nwarning:") != std::string::npos, c.strictStatus == 1) << c.name;
    }
  }
}

}  // namespace
}  // namespace kelvane
