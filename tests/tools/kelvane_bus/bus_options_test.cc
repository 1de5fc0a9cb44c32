// The command line of the virtual bus.
#include "kelvane_bus/bus_options.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

using namespace std::chrono_literals;

// The gap of 35 differs from the default of 20, so an ignored option would show. --loop takes no
// value: the --link after it must still be read as an option.
TEST(BusOptionsTest, ReadsEveryOption) {
  BusOptions options;
  std::string error;
  ASSERT_TRUE(ParseBusOptions({"--replay", "a.txt", "--loop", "--link", "/tmp/ibus", "--gap",
                               "35", "--linger", "0", "--settle", "250"},
                              &options, &error))
      << error;
  EXPECT_EQ(options.replayFile, "a.txt");
  EXPECT_TRUE(options.loop);
  EXPECT_EQ(options.linkPath, "/tmp/ibus");
  EXPECT_EQ(options.gap, 35ms);
  EXPECT_EQ(options.linger, 0ms);
  EXPECT_EQ(options.settle, 250ms);
}

// An empty command line is valid, and an empty replayFile is what selects standard input.
TEST(BusOptionsTest, DefaultsReadStandardInput) {
  BusOptions options;
  std::string error;
  ASSERT_TRUE(ParseBusOptions({}, &options, &error));
  EXPECT_TRUE(options.replayFile.empty());
  EXPECT_EQ(options.gap, 20ms);
}

TEST(BusOptionsTest, RejectsMistakes) {
  struct Case {
    std::vector<std::string> args;
    const char* errorPart;
  };
  // A missing value and an empty one are separate mistakes with separate messages. 99999999999 is
  // a whole number but far above the hour's 3600000 ms, so it fails on range.
  for (const Case& c : std::vector<Case>{
           {{"--gap"}, "--gap needs a value"},
           {{"--gap", "2.5"}, "whole number of milliseconds"},
           {{"--gap", "-1"}, "whole number of milliseconds"},
           {{"--linger", "99999999999"}, "up to one hour"},
           {{"--replay", ""}, "non-empty"},
           {{"--loop"}, "--loop needs --replay"},
           {{"--fast"}, "unknown argument \"--fast\""},
       }) {
    // Fresh for each row, so no message or setting from an earlier row can satisfy this one.
    BusOptions options;
    std::string error;
    // Prints the first argument to identify the row, so a row needs at least one.
    EXPECT_FALSE(ParseBusOptions(c.args, &options, &error)) << c.args[0];
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace kelvane
