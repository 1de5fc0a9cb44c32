// The command line.
#include "program/command_line.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

// A value may follow its option as the next argument or after an equals sign, and both forms must
// behave alike.
TEST(CommandLineTest, Arguments) {
  CommandLine line = ParseCommandLine({"--ini", "/etc/kelvane/KELVANE.INI", "--headless"});
  EXPECT_EQ(line.iniPath, "/etc/kelvane/KELVANE.INI");
  EXPECT_TRUE(line.headless);
  EXPECT_FALSE(line.check);
  EXPECT_TRUE(line.error.empty());

  line = ParseCommandLine({"--ini=my.ini", "--check", "--version", "--help"});
  EXPECT_EQ(line.iniPath, "my.ini");
  EXPECT_TRUE(line.check && line.version && line.help);

  EXPECT_TRUE(ParseCommandLine({}).iniPath.empty());
  // A missing value, an empty argument and an empty text after the equals sign give the same
  // error, so an empty path is not mistaken for the option being absent.
  EXPECT_EQ(ParseCommandLine({"--ini"}).error, "--ini needs the path of an INI file");
  EXPECT_EQ(ParseCommandLine({"--ini", ""}).error, "--ini needs the path of an INI file");
  EXPECT_EQ(ParseCommandLine({"--ini="}).error, "--ini needs the path of an INI file");
  EXPECT_FALSE(ParseCommandLine({}).keysThroughUinput);
  EXPECT_TRUE(ParseCommandLine({"--keys", "uinput"}).keysThroughUinput);
  EXPECT_TRUE(ParseCommandLine({"--keys=uinput", "--headless"}).keysThroughUinput);
  // No value, an unsupported one and an empty one share a message.
  for (auto args : std::vector<std::vector<std::string>>{{"--keys"}, {"--keys", "x11"}, {"--keys="}}) {
    EXPECT_EQ(ParseCommandLine(args).error,
              "--keys takes uinput (the keys go through the display otherwise)");
  }
  EXPECT_EQ(ParseCommandLine({"--verbose"}).error, "unknown argument: --verbose");
  // A bare file name is refused, not taken as the INI path.
  EXPECT_EQ(ParseCommandLine({"KELVANE.INI"}).error, "unknown argument: KELVANE.INI");
}

}  // namespace
}  // namespace kelvane
