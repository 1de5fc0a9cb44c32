// The warnings of --check, one small file per mistake, and the hints after errors.
#include "commands/config_lint.h"

#include <sstream>

#include "commands/config_check.h"
#include "program/settings.h"
#include "support/kelvane_fixture.h"

namespace kelvane {
namespace {

// Settings without a warning of their own: an idle time of 0 never reaches its message.
const std::string kSettings =
    "[Settings]\nSetMinimized=True\nComPort=1\nInterMsgDelay=10\nIBusIdleTime=0\n"
    "UrgentReboot=Vol\nAppForceForeground=Vol\n";

// kSettings with each "Key=value" line of `lines` in place of that key's line, or added;
// "Key=" alone removes the key.
std::string With(const std::string& lines) {
  // Each call starts again from a copy of kSettings, so one case's changes never reach another.
  // The loop edits this copy in place, one line after another, so a later line for the same key
  // replaces what an earlier one put there.
  std::string settings = kSettings;
  std::istringstream in(lines);
  // getline drops the newline, and the last line needs none: With("ComPort=7") works as it stands,
  // and With("ComPort=0\nComDevice=/dev/ttyUSB0") gives two turns of the loop.
  for (std::string line; std::getline(in, line);) {
    // The key keeps its "=", so that "ComPort=7" gives "ComPort=" and a longer key with the same
    // beginning is not taken for it. Every line passed in must contain a "=": without one, find
    // gives npos, npos + 1 wraps to 0 and the key is empty, which would make the search below stop
    // at the first newline and overwrite the SetMinimized line.
    const std::string key = line.substr(0, line.find('=') + 1);
    // The newline in front ties the key to the start of a line; without it a key such as "Port="
    // would be found inside "ComPort=". It works for the first key too, since the "[Settings]"
    // line comes before it.
    const size_t at = settings.find("\n" + key);
    // A line that ends right after its "=" equals its key, and its replacement is empty, without
    // even a newline, so the old line vanishes and leaves no blank one. With("SetMinimized=") uses
    // this to test the default of a key that is left out.
    const std::string replacement = line == key ? "" : line + "\n";
    if (at == std::string::npos) {
      // kSettings ends with a newline and holds the one section, so a line added at the end starts
      // on a line of its own and still belongs to [Settings]. Removing a key that is not there
      // adds nothing.
      settings += replacement;
    } else {
      // `at` is the newline before the key, so the replaced text begins at at + 1 and runs up to
      // and including the line's own newline, which is why the length is that newline's position
      // minus `at`. For With("ComPort=7"), `at` is 28 and the next newline is at 38: the 10
      // characters from 29 on, "ComPort=1" and its newline, give way to "ComPort=7" and a newline.
      settings.replace(at + 1, settings.find('\n', at + 1) - at, replacement);
    }
  }
  return settings;
}

// One row of the table below: a file, put together from `settings` and `ini`, and the complete
// result expected for it. `settings` comes last because it has a default, so that the rows whose
// mistake is in the messages can leave it out.
struct LintCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits and underscores, as GoogleTest requires.
  const char* name;
  // It follows directly on the settings, whose section is still open: a key before the first
  // section header here is one more key of [Settings]. NoWindowYet adds its AppCaptionSendEventTo
  // in this way.
  std::string ini;  // after the settings
  // Holds the hints as well as the warnings, in the exact order they are reported, with nothing
  // left out. An empty list means that the file must give no line at all, not even a hint.
  std::vector<std::string> warnings;
  // A row that needs other settings passes the result of With(), so that just the keys it names
  // differ from settings known to give no warning.
  std::string settings = kSettings;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it, a
// failing test would show the raw bytes of the struct in place of the case's name.
void PrintTo(const LintCase& c, std::ostream* os) { *os << c.name; }

// The parameter interface is added to the shared fixture, so a TEST_P here can use both GetParam()
// and the simulated platform. A plain TEST_F on this class has no parameter and must not call
// GetParam(), which is why the test for an installed program builds its own file.
class LintTest : public KelvaneFixture, public testing::WithParamInterface<LintCase> {};

TEST_P(LintTest, Warns) {
  // The file has to be in place before anything is loaded, and both loads have to be done before
  // the lint, which judges what they left in the form and is given no path of its own.
  WriteIni(GetParam().settings + GetParam().ini);
  // Skip keeps the load from waiting for the target window. Several rows name a window that is not
  // open, and a load that waited for it would not get as far as the lint.
  LoadSettings(Form(), TargetWindowWait::Skip);
  LoadIBusIds(Form());
  // The whole vector is compared, so an extra line, a missing one or a changed order fails the
  // test just as a changed word does.
  EXPECT_EQ(LintConfiguration(Form()), GetParam().warnings);
  // The lint works on the form's own definitions, the ones that hold a match position for the
  // received bytes. Finding out whether a template can ever be recognised must not leave a
  // definition in the middle of a match, so each one has to be at position 1 afterwards.
  for (const IBusMsgDef& def : Form().table.IBusMsgs) EXPECT_EQ(def.iMatchPos, 1) << def.sName;
}

// A frame without a fault, so that a row's lines come from its own mistake. The length byte 04
// counts the four bytes 68 32 11 1F, and 50 ^ 04 ^ 68 ^ 32 ^ 11 gives 1F, the last byte. kSettings
// names Vol twice, so each row has to list it in [IBusIdsDefine]. The text ends inside [ID:Vol],
// so a key written straight after it, such as Power=Reboot, belongs to Vol.
const std::string kVol = "[ID:Vol]\nMsgTemplate=50046832111F\nParse=True\n";

// A new row should have one fault and be clean otherwise: template lengths and checksums right,
// and id values apart from Vol's 2 and from 1, the idle message, unless the row is about them. The
// lists also fix the order of the checks. In PrefixLater the hint on the length of Any comes
// before the warning about Vol, although Vol is listed first: faults within a template are
// reported before conflicts between templates. The function at the end takes the test's name from
// the row, as in Files/LintTest.Warns/Clean.
INSTANTIATE_TEST_SUITE_P(
    Files, LintTest,
    testing::Values(
        LintCase{"Clean", "[IBusIdsDefine]\nVol=2\nAny=3\n" + kVol + "[ID:Any]\nMsgTemplate=5004C83BXXXX\nParse=True\n", {}},
        // A periodic send goes only while event processing is enabled.
        LintCase{"PeriodicSendNeverLetGo",
                 "[IBusIdsDefine]\nVol=2\nBeat=3\n" + kVol + "[ID:Beat]\nMsgTemplate=1804FF0200E1\nSendEvery=30\n",
                 {"warning: [ID:Beat] SendEvery=30: event processing is never enabled ([Settings] "
                  "ProcessEvents=False, and no message has ProcessEvents=Enable), so this frame is "
                  "never sent; set ProcessEvents=True in [Settings]"}},
        LintCase{"PeriodicSendOnceAMessageEnablesEvents",
                 "[IBusIdsDefine]\nVol=2\nBeat=3\n" + kVol + "ProcessEvents=Enable\n"
                 "[ID:Beat]\nMsgTemplate=1804FF0200E1\nSendEvery=30\n",
                 {"hint: [ID:Beat] SendEvery=30: event processing starts disabled ([Settings] "
                  "ProcessEvents=False), so this frame is sent only once a message with "
                  "ProcessEvents=Enable has been received"}},
        LintCase{"PeriodicSendFromTheStart",
                 "[IBusIdsDefine]\nVol=2\nBeat=3\n" + kVol + "[ID:Beat]\nMsgTemplate=1804FF0200E1\nSendEvery=30\nSendAtStart=True\n",
                 {}, With("ProcessEvents=True")},
        LintCase{"NotHex",
                 "[IBusIdsDefine]\nVol=2\nNext=3\n" + kVol + "[ID:Next]\nMsgTemplate=5004683211G1\nParse=True\n",
                 {"warning: [ID:Next] MsgTemplate=5004683211G1: \"G\" is not a hex digit; write each "
                  "byte as two hex digits (0-9, A-F), or XX in the place of a whole byte for any value"}},
        // An X that is not half of an XX in the place of a byte.
        LintCase{"LoneX", "[IBusIdsDefine]\nVol=2\nNext=3\n" + kVol + "[ID:Next]\nMsgTemplate=5004683XX1\n",
                 {"warning: [ID:Next] MsgTemplate=5004683XX1: \"X\" is not a hex digit; write each "
                  "byte as two hex digits (0-9, A-F), or XX in the place of a whole byte for any value"}},
        LintCase{"OddLength", "[IBusIdsDefine]\nVol=2\nOdd=3\n" + kVol + "[ID:Odd]\nMsgTemplate=68031801721\nParse=True\n",
                 {"warning: [ID:Odd] MsgTemplate=68031801721: an odd number of digits (11); the last "
                  "digit, \"1\", is never compared: write whole bytes of two digits"}},
        LintCase{"OddReply", "[IBusIdsDefine]\nVol=2\nPong=3\n" + kVol + "[ID:Pong]\nMsgTemplate=1804680200767\n",
                 {"warning: [ID:Pong] MsgTemplate=1804680200767: an odd number of digits (13); the "
                  "last digit, \"7\", is sent as the byte 07: write whole bytes of two digits"}},
        LintCase{"SpaceInsideAByte", "[IBusIdsDefine]\nVol=2\nPong=3\n" + kVol + "[ID:Pong]\nMsgTemplate=18 04 6 8020076\n",
                 {"warning: [ID:Pong] MsgTemplate=18 04 6 8020076: a space inside the byte \"6 \" (at "
                  "character 7); write every byte as two digits together"}},
        LintCase{"SpacesInARecognisedTemplate",
                 "[IBusIdsDefine]\nVol=2\nPing=3\n" + kVol + "[ID:Ping]\nMsgTemplate=68 03 18 01 72\nParse=True\n",
                 {"warning: [ID:Ping] MsgTemplate=68 03 18 01 72: spaces in a template to be "
                  "recognised; the received bytes are compared with two characters at a time, "
                  "spaces included, so it never matches as meant: write it without spaces"}},
        LintCase{"MisspelledSection",
                 "[IBusIdsDefine]\nVol=2\nMode=3\n" + kVol + "[ID:Mdoe]\nMsgTemplate=5004683B02\nParse=True\n",
                 {"warning: [IBusIdsDefine] Mode has no [ID:Mode] section, so it has no template; "
                  "add the section, or correct the name of [ID:Mdoe]",
                  "warning: [ID:Mdoe] is not listed in [IBusIdsDefine], so it is never read; add "
                  "Mdoe=<id> there, or correct the section's name"}},
        LintCase{"BadKeyString",
                 "[IBusIdsDefine]\nVol=2\n[ID:Vol]\nMsgTemplate=50046832111F\nParse=True\nKeyboardMap={RIHGT}\n",
                 {"warning: [ID:Vol] KeyboardMap={RIHGT} is not valid SendKeys notation, so nothing "
                  "would be typed; check the braces, the parentheses and the key names ({RIGHT}, "
                  "{ENTER}, {F1}...)"}},
        LintCase{"EqualTemplateEarlier",
                 "[IBusIdsDefine]\nVol=2\nVol2=3\n" + kVol + "[ID:Vol2]\nMsgTemplate=50046832111f\nParse=True\n",
                 {"warning: [ID:Vol2] MsgTemplate=50046832111F can never be recognised: [ID:Vol] "
                  "MsgTemplate=50046832111F matches its bytes first (an equal template earlier in "
                  "[IBusIdsDefine], or one that is a part of it); make the templates differ"}},
        // A shorter template that begins the longer one wins wherever it is listed.
        LintCase{"PrefixLater",
                 "[IBusIdsDefine]\nVol=2\nAny=3\n" + kVol + "[ID:Any]\nMsgTemplate=5004XX32\nParse=True\n",
                 {"hint: [ID:Any] MsgTemplate=5004XX32: its length byte 04 counts 4 bytes after it, "
                  "the template has 2; fine for a part of a frame, wrong for a whole one",
                  "warning: [ID:Vol] MsgTemplate=50046832111F can never be recognised: [ID:Any] "
                  "MsgTemplate=5004XX32 matches its bytes first (an equal template earlier in "
                  "[IBusIdsDefine], or one that is a part of it); make the templates differ"}},
        LintCase{"WrongChecksum", "[IBusIdsDefine]\nVol=2\n[ID:Vol]\nMsgTemplate=50046832111E\nParse=True\n",
                 {"hint: [ID:Vol] MsgTemplate=50046832111E: its last byte 1E is not the frame's "
                  "checksum 1F; a whole frame ends with the XOR of the bytes before it"}},
        LintCase{"NoWindowYet",
                 "AppCaptionSendEventTo=Player\n[IBusIdsDefine]\nVol=2\n" + kVol,
                 {"hint: [Settings] AppCaptionSendEventTo=Player: no window with this exact caption "
                  "is open now; start-up waits until one is"}},
        // A lone digit is the template's only piece, so it is compared.
        LintCase{"SingleDigit", "[IBusIdsDefine]\nVol=2\nFive=3\n" + kVol + "[ID:Five]\nMsgTemplate=5\nParse=True\n",
                 {"warning: [ID:Five] MsgTemplate=5: an odd number of digits (1); the last digit, "
                  "\"5\", is compared as the byte 05, so any byte 05 received dispatches it: write "
                  "whole bytes of two digits"}},
        LintCase{"KeyNames",
                 "[IBusIdsDefine]\nVol=2\nA=3\nB=4\nC=5\nD=6\nE=7\nF=8\nG=9\nH=10\n" + kVol +
                     "[ID:A]\nKeyboardMap=Ctrl+Right\n[ID:B]\nKeyboardMap=Enter\n"
                     "[ID:C]\nKeyboardMap=alt - F4\n[ID:D]\nKeyboardMap=Ctrl+Shift+t\n"
                     "[ID:E]\nKeyboardMap=Win+D\n[ID:H]\nKeyboardMap=Ctrl+Space\n"
                     // Notation, and text that names no key: no warning.
                     "[ID:F]\nKeyboardMap=^{RIGHT}\n[ID:G]\nKeyboardMap=a+b-Hello\n",
                 {"warning: [ID:A] KeyboardMap=Ctrl+Right reads like the name of a key, but it is "
                  "typed character by character as written (and a + holds Shift for the key after "
                  "it); for the key write KeyboardMap=^{RIGHT}",
                  "warning: [ID:B] KeyboardMap=Enter reads like the name of a key, but it is typed "
                  "character by character as written; for the key write KeyboardMap={ENTER}",
                  "warning: [ID:C] KeyboardMap=alt - F4 reads like the name of a key, but it is "
                  "typed character by character as written; for the key write KeyboardMap=%{F4}",
                  "warning: [ID:D] KeyboardMap=Ctrl+Shift+t reads like the name of a key, but it "
                  "is typed character by character as written (and a + holds Shift for the key "
                  "after it); for the key write KeyboardMap=^+t",
                  "warning: [ID:E] KeyboardMap=Win+D reads like the name of a key, but it is typed "
                  "character by character as written (and a + holds Shift for the key after it); "
                  "for the key write it in SendKeys notation (^ Ctrl, % Alt, + Shift, {NAME} a "
                  "named key; there is none for the Windows key)",
                  "warning: [ID:H] KeyboardMap=Ctrl+Space reads like the name of a key, but it is "
                  "typed character by character as written (and a + holds Shift for the key after "
                  "it); for the key write KeyboardMap=^{ }"}},
        LintCase{"ComPortOutOfRange", "[IBusIdsDefine]\nVol=2\n" + kVol,
                 {"warning: [Settings] ComPort=7 is not a port from 1 to 5: start-up shows \"Error "
                  "when opening COM Port. Please specify a valid COM Port in the IBUS setting.\" and "
                  "runs without a serial port, so nothing is received or sent; set ComPort to the "
                  "n of COMn (COM1 is COM1)"},
                 With("ComPort=7")},
        LintCase{"ComPortOutOfRangeWithADevice", "[IBusIdsDefine]\nVol=2\n" + kVol,
                 {"warning: [Settings] ComPort=0 is not a port from 1 to 5: start-up shows \"Error "
                  "when opening COM Port. Please specify a valid COM Port in the IBUS setting.\" and "
                  "runs without a serial port, so nothing is received or sent, and "
                  "ComDevice=/dev/ttyUSB0 is not opened either; set ComPort=1 (with ComDevice the "
                  "number only names the port on the status label)"},
                 With("ComPort=0\nComDevice=/dev/ttyUSB0")},
        LintCase{"NoInterMessageDelay", "[IBusIdsDefine]\nVol=2\n" + kVol,
                 {"warning: [Settings] InterMsgDelay=0: in ContentionManagement=0 (Soft) the gap "
                  "timer with this interval never runs, so once a byte has been received the bus "
                  "never counts as free again: every reply then waits 5 s and is written whether "
                  "the bus is free or not, and the idle countdown stops for good; set the silence "
                  "in ms after which the bus is free, for example InterMsgDelay=20"},
                 With("InterMsgDelay=0")},
        // Only mode Soft uses the gap timer.
        LintCase{"NoInterMessageDelayInModeRing", "[IBusIdsDefine]\nVol=2\n" + kVol, {},
                 With("InterMsgDelay=0\nContentionManagement=2")},
        LintCase{"Hidden", "[IBusIdsDefine]\nVol=2\n" + kVol,
                 {"warning: [Settings] SetVisible=False: the window is never shown and "
                  "LogMode=True logs nothing, neither in the window nor on standard output with "
                  "--headless (logging needs SetVisible=True); set SetVisible=True, with "
                  "SetMinimized=True to keep the window out of the way"},
                 With("SetVisible=False\nLogMode=True")},
        LintCase{"MinimisedByDefault", "[IBusIdsDefine]\nVol=2\n" + kVol,
                 {"hint: [Settings] SetMinimized is not set, and it is True when left out: the "
                  "window starts minimised, out of reach on a desktop without a panel or task "
                  "bar; set SetMinimized=False to open it normally, or SetMinimized=True to keep "
                  "it so"},
                 With("SetMinimized=")},
        LintCase{"NoIdleMessage", "[IBusIdsDefine]\nVol=2\n" + kVol,
                 {"warning: [IBusIdsDefine] no message has the id value 1, the idle message: "
                  "after IBusIdleTime=10 minutes of bus silence nothing is dispatched; give the "
                  "message for that moment the id value 1, or set IBusIdleTime=0 when nothing is "
                  "to happen"},
                 With("IBusIdleTime=10")},
        LintCase{"IdleMessage", "[IBusIdsDefine]\nVol=2\nIdle=1\n" + kVol + "[ID:Idle]\nKeyboardMap={F12}\n",
                 {}, With("IBusIdleTime=10")},
        // The countdown runs only in mode Soft.
        LintCase{"NoIdleMessageInModeCts", "[IBusIdsDefine]\nVol=2\n" + kVol, {},
                 With("IBusIdleTime=10\nContentionManagement=3")},
        LintCase{"SharesTheRebootId",
                 "[IBusIdsDefine]\nVol=2\nKeys=2\n" + kVol + "[ID:Keys]\nKeyboardMap={RIGHT}\n",
                 {"warning: [IBusIdsDefine] Keys=2 shares the id value of UrgentReboot=Vol: "
                  "whenever Keys is dispatched (on its frame, for one) it reboots the PC at once, "
                  "and does nothing of its own; give Keys an id value of its own"}},
        LintCase{"SharesTheForegroundId",
                 "[IBusIdsDefine]\nVol=2\nReboot=3\nRaise=2\n" + kVol + "[ID:Reboot]\n[ID:Raise]\n",
                 {"hint: [Settings] AppCaptionSendEventTo=Player: no window with this exact caption "
                  "is open now; start-up waits until one is",
                  "warning: [IBusIdsDefine] Raise=2 shares the id value of AppForceForeground=Vol: "
                  "whenever Raise is dispatched (on its frame, for one) it also brings the window "
                  "\"Player\" to the foreground, before its own actions; give Raise an id value of "
                  "its own"},
                 With("UrgentReboot=Reboot\nAppCaptionSendEventTo=Player")},
        LintCase{"TargetByClassAlone", "[IBusIdsDefine]\nVol=2\n" + kVol,
                 {"hint: [Settings] AppClassSendEventTo=vlc: no window of this class is open now; "
                  "start-up waits until one is"},
                 With("AppClassSendEventTo=vlc")},
        LintCase{"TargetByCaptionAndClass", "[IBusIdsDefine]\nVol=2\n" + kVol,
                 {"hint: [Settings] AppCaptionSendEventTo=Navit and AppClassSendEventTo=navit: no "
                  "window with this exact caption and class is open now; start-up waits until "
                  "one is"},
                 With("AppCaptionSendEventTo=Navit\nAppClassSendEventTo=navit")},
        // The idle message is where a power request belongs; anywhere else one frame sets it
        // off.
        LintCase{"PowerOffOnIdle",
                 "[IBusIdsDefine]\nVol=2\nIdle=1\n" + kVol + "[ID:Idle]\nPower=Off\n", {},
                 With("IBusIdleTime=10")},
        LintCase{"PowerOnAButton", "[IBusIdsDefine]\nVol=2\n" + kVol + "Power=Reboot\n",
                 {"warning: [ID:Vol] Power=Reboot is on a message other than the idle message: "
                  "one frame of it, perhaps a stray one, would restart the PC; put Power= on the "
                  "message with the id value 1 in [IBusIdsDefine], which is dispatched after "
                  "IBusIdleTime minutes of bus silence"}},
        LintCase{"CommandNotOnThePath",
                 "[IBusIdsDefine]\nVol=2\nPhone=3\n" + kVol +
                     "[ID:Phone]\nCommand=phone-app --dial 'the office'\n",
                 {"warning: [ID:Phone] Command=phone-app --dial 'the office': the program "
                  "\"phone-app\" is not found on the PATH, so the command would fail to start; "
                  "install it, or write its full path"}},
        LintCase{"CommandInAFolder",
                 "[IBusIdsDefine]\nVol=2\nCamera=3\n" + kVol +
                     "[ID:Camera]\nCommand=/opt/camera/show\n",
                 {"warning: [ID:Camera] Command=/opt/camera/show: the program "
                  "\"/opt/camera/show\" does not exist or cannot be run, so the command would "
                  "fail to start; install it, or write its full path"}}),
    [](const testing::TestParamInfo<LintCase>& info) { return std::string(info.param.name); });

// A program that is there gives no warning.
TEST_F(LintTest, AnInstalledProgramIsNoWarning) {
  // The list holds the full path while the command below gives the bare name, so the lint has to
  // find the program through the PATH. The row CommandNotOnThePath uses the same name without this
  // line and gets the warning, so the installed program alone makes the difference.
  sim_.programs.installed = {"/usr/bin/phone-app"};
  // The Command line lands in [ID:Vol], the section kVol leaves open. The rest of the file is
  // clean, so any line reported would come from the command check.
  WriteIni(kSettings + "[IBusIdsDefine]\nVol=2\n" + kVol + "Command=phone-app --dial 1\n");
  LoadSettings(Form(), TargetWindowWait::Skip);
  LoadIBusIds(Form());
  EXPECT_EQ(LintConfiguration(Form()), std::vector<std::string>{});
}

// These tests need no parameter, so they use the fixture directly and form a suite apart from the
// table.
class LintDisplayTest : public KelvaneFixture {};

TEST_F(LintDisplayTest, TargetWindowWithoutADisplay) {
  WriteIni(kSettings + "AppCaptionSendEventTo=Player\n[IBusIdsDefine]\nVol=2\n" + kVol);
  // A lookup that fails is not the same as one that finds nothing. With a display and no such
  // window, as in NoWindowYet, the result is a hint, because the window may still open; when the
  // call itself fails, it is a warning that quotes the error's text, here "Cannot open display",
  // in parentheses.
  sim_.windows.FailCall("FindWindow", CallError{1, "Cannot open display"});
  // With Skip the load returns although the window can never be found, the very situation in which
  // the expected warning says that start-up would wait for ever.
  LoadSettings(Form(), TargetWindowWait::Skip);
  LoadIBusIds(Form());
  EXPECT_EQ(LintConfiguration(Form()),
            std::vector<std::string>{
                "warning: [Settings] AppCaptionSendEventTo=Player: there is no display (Cannot open "
                "display), so start-up would wait for this window for ever; run with the display "
                "of the front end, or leave the key empty"});
}

// Here the loading itself ends with an error, so the tests look at the hint that follows it and
// not at the list the lint returns.
class ErrorHintTest : public KelvaneFixture {};

// Each row breaks one line of a file that is otherwise good, runs the whole check and compares
// both the error it ends with and the hint written after it.
TEST_F(ErrorHintTest, FollowsTheErrorOfAMessageName) {
  struct Case {
    std::string from, to, error, hint;
  };
  // `from` is replaced by `to`, and an empty `to` removes the line. `error` stops after "in "
  // because the path of the file is known only when the test runs. The first two rows show that a
  // missing key and a misspelt name lead to the same kind of hint.
  for (const Case& c : std::vector<Case>{
           {"UrgentReboot=Vol\n", "", "ERROR ! No valid Urgent Reboot IBus id in ",
            "hint: UrgentReboot in [Settings] must name a key of [IBusIdsDefine] (Vol, Ping); add "
            "a message for it there, with its [ID:name] section"},
           {"AppForceForeground=Vol\n", "AppForceForeground=Vlo\n",
            "ERROR ! No valid App Foreground IBus id in ",
            "hint: AppForceForeground in [Settings] must name a key of [IBusIdsDefine] (Vol, Ping); "
            "add a message for it there, with its [ID:name] section"},
           {"ComPort=1\n", "", "ERROR ! No valid COM port in ",
            "hint: ComPort in [Settings] must be a number n from 1 to 5, for the serial port COMn "
            "(COM1 is COM1); for a USB adapter or another device keep ComPort=1 and set "
            "ComDevice to its name"},
       }) {
    // Ping is there so that the hint has more than one key to list: "(Vol, Ping)" proves that the
    // names are read from the file, in its order. Both messages have their sections, so the
    // replaced line is the one thing wrong.
    std::string ini = kSettings + "[IBusIdsDefine]\nVol=2\nPing=3\n" + kVol + "[ID:Ping]\n";
    // `from` must occur in the file, or replace throws std::out_of_range. It includes the newline,
    // so an empty `to` takes the whole line away.
    ini.replace(ini.find(c.from), c.from.size(), c.to);
    WriteIni(ini);
    // Drops the form of the row before, so that the next Form() starts without the settings that
    // row had already loaded.
    form_.reset();
    std::ostringstream out, hints;
    // The check does not return after an error: EndsWith runs it and gives back the message it
    // ended with. The hints go to a stream of their own, so they can be compared apart from the
    // normal output.
    EXPECT_EQ(EndsWith([&] { CheckConfiguration(Form(), iniPath_, out, &hints); }), c.error + iniPath_);
    // Read after EndsWith has run the check. The comparison is exact, so one hint and its newline
    // must be all that was written.
    EXPECT_EQ(hints.str(), c.hint + "\n");
  }
}

TEST_F(ErrorHintTest, NoneWhereNothingHelps) {
  // ConfigErrorHint is called directly, with no file written, because this error needs nothing
  // from one: it already names the ID that is not defined. An empty string stands for no hint.
  EXPECT_EQ(ConfigErrorHint(Form().oIniFile, Form().platform.serial, "ERROR ! Reply Msg ID Nope not defined in "), "");
}

}  // namespace
}  // namespace kelvane
