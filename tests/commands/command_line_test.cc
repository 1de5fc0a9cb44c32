// The command line.
#include "commands/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kelvane {
namespace {

// Feeds argument lists to ParseCommandLine and compares the fields and the exact error text that
// come back. A bad line is reported in the error field of the result, which AnswerAtOnce later
// turns into output and an exit status, so most cases need no streams. The first tests cover
// single options and the combinations that are refused; the later ones pass a HostSystem, because
// the accepted options and the usage text differ between Linux and Windows. Messages are compared
// whole, so rewording one means changing it here too.
TEST(CommandLineTest, Arguments) {
  CommandLine line = ParseCommandLine({"--ini", "/etc/kelvane/KELVANE.INI", "--headless"});
  EXPECT_EQ(line.iniPath, "/etc/kelvane/KELVANE.INI");
  EXPECT_TRUE(line.headless);
  EXPECT_FALSE(line.check);
  EXPECT_TRUE(line.error.empty());

  // A value may follow an equals sign or be the next argument; both spellings must fill the same
  // field.
  line = ParseCommandLine({"--ini=my.ini", "--check", "--version", "--help"});
  EXPECT_EQ(line.iniPath, "my.ini");
  EXPECT_TRUE(line.check && line.version && line.help);
  EXPECT_FALSE(line.strict);
  // --strict comes before the --check it depends on, so the pair can only be judged once all
  // arguments are read.
  EXPECT_TRUE(ParseCommandLine({"--strict", "--check"}).strict);
  EXPECT_EQ(ParseCommandLine({"--strict"}).error, "--strict goes with --check");
  EXPECT_EQ(ParseCommandLine({"--strict", "--headless"}).error, "--strict goes with --check");

  // Without --ini the path stays empty and is no error. An empty path given explicitly is one, as
  // the next lines show, so the two cases do not get mixed up.
  EXPECT_TRUE(ParseCommandLine({}).iniPath.empty());
  EXPECT_EQ(ParseCommandLine({"--ini"}).error, "--ini needs the path of an INI file");
  EXPECT_EQ(ParseCommandLine({"--ini", ""}).error, "--ini needs the path of an INI file");
  EXPECT_EQ(ParseCommandLine({"--ini="}).error, "--ini needs the path of an INI file");
  EXPECT_FALSE(ParseCommandLine({}).keysThroughUinput);
  EXPECT_TRUE(ParseCommandLine({"--keys", "uinput"}).keysThroughUinput);
  EXPECT_TRUE(ParseCommandLine({"--keys=uinput", "--headless"}).keysThroughUinput);
  // A missing value, an unsupported one and an empty one all get the same message.
  for (auto args : std::vector<std::vector<std::string>>{{"--keys"}, {"--keys", "x11"}, {"--keys="}}) {
    EXPECT_EQ(ParseCommandLine(args).error,
              "--keys takes uinput (the keys go through the display otherwise)");
  }
  EXPECT_EQ(ParseCommandLine({"--verbose"}).error, "unknown argument: --verbose");
  // A bare file name is not taken as the INI path; it needs --ini in front.
  EXPECT_EQ(ParseCommandLine({"KELVANE.INI"}).error, "unknown argument: KELVANE.INI");
}

}  // namespace
}  // namespace kelvane

namespace kelvane {
namespace {

TEST(CommandLineTest, ListeningCommands) {
  CommandLine line = ParseCommandLine({"--monitor", "--device", "/dev/ttyUSB0", "--record=drive.bus"});
  EXPECT_TRUE(line.monitor);
  EXPECT_EQ(line.devicePath, "/dev/ttyUSB0");
  EXPECT_EQ(line.recordPath, "drive.bus");
  EXPECT_TRUE(line.error.empty());

  // The whole frame is one argument, spaces included, and is kept as text: the parser does not
  // turn it into bytes.
  line = ParseCommandLine({"--send=18 04 FF 02 01"});
  EXPECT_EQ(line.sendText, "18 04 FF 02 01");
  EXPECT_TRUE(line.error.empty());

  line = ParseCommandLine({"--learn", "Next", "--ini", "my.ini"});
  EXPECT_EQ(line.learnName, "Next");
  EXPECT_EQ(line.iniPath, "my.ini");
  EXPECT_TRUE(line.error.empty());

  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // The second case has --monitor, so --device is allowed there and the complaint is about its
  // empty path. --learn accepts --device but not --record, which belongs to --monitor alone. Where
  // two commands clash, one message covers the whole group, whichever of its options were given.
  for (const Case& c : std::vector<Case>{
           {{"--learn"}, "--learn needs the name of the button"},
           {{"--monitor", "--device="}, "--device needs the path of a serial device"},
           {{"--record", "x.bus"}, "--record goes with --monitor"},
           {{"--learn", "A", "--record", "x.bus"}, "--record goes with --monitor"},
           {{"--device", "/dev/ttyS0", "--headless"}, "--device goes with --monitor or --learn"},
           {{"--monitor", "--learn", "A"}, "--monitor and --learn go with neither each other, --check nor --headless"},
           {{"--monitor", "--check"}, "--monitor and --learn go with neither each other, --check nor --headless"},
           {{"--send"}, "--send needs a frame or a definition's name"},
           {{"--send", "Announce", "--headless"}, "--send goes with none of --monitor, --learn, --check, --headless, --keys"},
           {{"--monitor", "--send", "Announce"}, "--send goes with none of --monitor, --learn, --check, --headless, --keys"},
       }) {
    EXPECT_EQ(ParseCommandLine(c.args).error, c.error) << c.args[0];
  }
}

}  // namespace
}  // namespace kelvane

namespace kelvane {
namespace {

TEST(CommandLineTest, OnWindowsSlashQuestionMarkIsHelpAndKeysAreRefused) {
  EXPECT_TRUE(ParseCommandLine({"/?"}, HostSystem::kWindows).help);
  EXPECT_EQ(ParseCommandLine({"/?"}).error, "unknown argument: /?");
  // Both spellings must be refused, and the flag must stay false along with the error.
  for (auto args : std::vector<std::vector<std::string>>{{"--keys", "uinput"}, {"--keys=uinput"}}) {
    CommandLine line = ParseCommandLine(args, HostSystem::kWindows);
    EXPECT_FALSE(line.keysThroughUinput);
    EXPECT_EQ(line.error, "--keys uinput is for Linux only: on Windows the keystrokes always go "
                          "to the window that has the focus (SendInput); leave --keys out");
  }
  // Everything else is read as on Linux.
  CommandLine line = ParseCommandLine({"--monitor", "--device", "\\\\.\\COM12"}, HostSystem::kWindows);
  EXPECT_TRUE(line.error.empty()) << line.error;
  // In plain characters the path is \\.\COM12, the form Windows needs for ports above COM9. The
  // backslashes must come through unchanged.
  EXPECT_EQ(line.devicePath, "\\\\.\\COM12");
}

TEST(CommandLineTest, TheUsageNamesOnlyWhatTheSystemHas) {
  struct Case {
    HostSystem system;
    // The absent texts are short fragments such as XDG or /dev/, so a mention anywhere in the
    // other system's usage fails the test.
    std::vector<std::string> present, absent;
  };
  for (const Case& c : std::vector<Case>{
           {HostSystem::kLinux,
            {"$XDG_CONFIG_HOME", "/etc/kelvane/", "--keys uinput", "/dev/uinput", "--strict"},
            {"%APPDATA%", "/?"}},
           {HostSystem::kWindows,
            {"%APPDATA%\\Kelvane\\KELVANE.INI", "%PROGRAMDATA%\\Kelvane\\KELVANE.INI", "/?",
             "--monitor", "--learn NAME", "--device PATH", "--check", "--strict"},
            {"XDG", "/etc/", "~/.config", "uinput", "/dev/"}},
       }) {
    const std::string usage = UsageText(c.system);
    for (const std::string& text : c.present) EXPECT_NE(usage.find(text), std::string::npos) << text;
    for (const std::string& text : c.absent) EXPECT_EQ(usage.find(text), std::string::npos) << text;
    // --help and a bad command line both show the system's own text.
    std::ostringstream out, err;
    // AnswerAtOnce is not told the system, so the parsed line has to carry it from
    // ParseCommandLine. Help goes to the first stream with status 0.
    EXPECT_EQ(AnswerAtOnce(ParseCommandLine({"--help"}, c.system), out, err), 0);
    EXPECT_EQ(out.str(), usage);
    EXPECT_EQ(AnswerAtOnce(ParseCommandLine({"--bogus"}, c.system), out, err), 2);
    // A bad line gives status 2 and puts the message before the usage. Both calls share this
    // stream, so comparing all of it also proves that --help wrote nothing here.
    EXPECT_EQ(err.str(), "kelvane: unknown argument: --bogus\n\n" + usage);
  }
}

}  // namespace
}  // namespace kelvane
