// The warnings of --check, one small file per mistake, and the hints after errors.
#include "program/config_lint.h"

#include <sstream>

#include "program/config_check.h"
#include "program/settings.h"
#include "support/kelvane_fixture.h"

namespace kelvane {
namespace {

// The text ends while [Settings] is still open, so a case can add keys to that section before it
// starts [IBusIdsDefine]. Two keys here name Vol, which is why each case defines Vol=2; without
// it, loading would end in an error before the lint ran.
const std::string kSettings =
    "[Settings]\nComPort=1\nInterMsgDelay=10\nIBusIdleTime=2\nUrgentReboot=Vol\n"
    "AppForceForeground=Vol\n";

// One INI file and the complete list of messages expected for it, hints included, in the order
// they are reported.
struct LintCase {
  const char* name;
  std::string ini;  // after kSettings
  std::vector<std::string> warnings;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages;
// without it the struct would appear as a dump of its bytes.
void PrintTo(const LintCase& c, std::ostream* os) { *os << c.name; }

// The fixture is already a GoogleTest test class, so just the parameter interface is added;
// TestWithParam would bring in a second Test base.
class LintTest : public KelvaneFixture, public testing::WithParamInterface<LintCase> {};

TEST_P(LintTest, Warns) {
  WriteIni(kSettings + GetParam().ini);
  // Skip keeps loading from waiting for the target window, which matters for the NoWindowYet case,
  // where none is open.
  LoadSettings(Form(), TargetWindowWait::Skip);
  LoadIBusIds(Form());
  // Whole lists are compared, so an extra, missing or reordered message fails the case, and the
  // Clean case must give none.
  EXPECT_EQ(LintConfiguration(Form()), GetParam().warnings);
  // Looked at after the lint has run: each loaded definition must stand at match position 1, so
  // the check leaves no half-matched template behind.
  for (const IBusMsgDef& def : Form().IBusMsgs) EXPECT_EQ(def.iMatchPos, 1) << def.sName;
}

// A whole, correct frame, so it adds no message of its own to a case: the length byte 04 counts 68
// 32 11 1F, and 50^04^68^32^11 = 1F. Parse=True makes it a template to be recognised; the reply
// cases leave that key out.
const std::string kVol = "[ID:Vol]\nMsgTemplate=50046832111F\nParse=True\n";

// Each file has one mistake, though one mistake can give two messages. In PrefixLater, 5004XX32
// has two bytes after a length byte of 04, hence the hint; it also completes on 50 04 68 32,
// before the longer Vol template can, hence the warning. In SpaceInsideAByte the spaces after 18
// and 04 are accepted in a reply, and the position 7 counts from 1. The case name becomes part of
// the test name, so it must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Files, LintTest,
    testing::Values(
        LintCase{"Clean", "[IBusIdsDefine]\nVol=2\nAny=3\n" + kVol + "[ID:Any]\nMsgTemplate=5004C83BXXXX\nParse=True\n", {}},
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
                  "is open now; start-up waits until one is"}}),
    [](const testing::TestParamInfo<LintCase>& info) { return std::string(info.param.name); });

class LintDisplayTest : public KelvaneFixture {};

// The file is that of the NoWindowYet case. There the search works and finds nothing, which is
// worth a hint; here the search itself fails, which gives a warning instead.
TEST_F(LintDisplayTest, TargetWindowWithoutADisplay) {
  WriteIni(kSettings + "AppCaptionSendEventTo=Player\n[IBusIdsDefine]\nVol=2\n" + kVol);
  // Set before loading and linting, so that the window search fails from the start. The
  // description given here must reappear in brackets in the warning.
  sim_.windows.FailCall("FindWindow", CallError{1, "Cannot open display"});
  LoadSettings(Form(), TargetWindowWait::Skip);
  LoadIBusIds(Form());
  EXPECT_EQ(LintConfiguration(Form()),
            std::vector<std::string>{
                "warning: [Settings] AppCaptionSendEventTo=Player: there is no display (Cannot open "
                "display), so start-up would wait for this window for ever; run with the display "
                "of the front end, or leave the key empty"});
}

class ErrorHintTest : public KelvaneFixture {};

// Each case breaks one line of a valid file, then checks both the error that ends the check and
// the hint written for it.
TEST_F(ErrorHintTest, FollowsTheErrorOfAMessageName) {
  struct Case {
    // An empty replacement deletes the line, while a changed one keeps the key with a bad value.
    // The error text stops before the file's path, which is added when comparing.
    std::string from, to, error, hint;
  };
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
    // Ping is there so that the hint has two names to list, (Vol, Ping), which shows that they
    // come from the file's own [IBusIdsDefine].
    std::string ini = kSettings + "[IBusIdsDefine]\nVol=2\nPing=3\n" + kVol + "[ID:Ping]\n";
    // The text to replace must occur in the file: if find returned npos, replace would throw
    // std::out_of_range. The first occurrence is the one changed, and it lies in [Settings].
    ini.replace(ini.find(c.from), c.from.size(), c.to);
    WriteIni(ini);
    // Drops the form of the case before, so that settings loaded for it cannot hide the error
    // expected now.
    form_.reset();
    std::ostringstream out, hints;
    // The check does not return normally on these errors, so EndsWith captures the message it
    // ended with. Hints go to a stream of their own and leave that message unchanged.
    EXPECT_EQ(EndsWith([&] { CheckConfiguration(Form(), iniPath_, out, &hints); }), c.error + iniPath_);
    EXPECT_EQ(hints.str(), c.hint + "\n");
  }
}

TEST_F(ErrorHintTest, NoneWhereNothingHelps) {
  // An error without a matching hint gives an empty string, not a general text, so a caller can
  // tell that there is nothing to add.
  EXPECT_EQ(ConfigErrorHint(Form(), "ERROR ! Reply Msg ID Nope not defined in "), "");
}

}  // namespace
}  // namespace kelvane
