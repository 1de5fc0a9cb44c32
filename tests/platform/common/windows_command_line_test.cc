// Quoting words into a Windows command line that the C runtime splits back into them.
#include "platform/common/windows_command_line.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

TEST(WindowsCommandLineTest, QuotesOnlyWhereTheParserNeedsIt) {
  const struct {
    std::vector<std::string> words;
    const char* line;
  } cases[] = {
      {{"notepad.exe", "C:\\cars\\log.txt"}, "notepad.exe C:\\cars\\log.txt"},
      {{"C:\\Program Files\\Phone\\phone.exe", "a b"},
       "\"C:\\Program Files\\Phone\\phone.exe\" \"a b\""},
      {{"say", ""}, "say \"\""},
      {{"say", "a \"quote\""}, "say \"a \\\"quote\\\"\""},
      // Backslashes count only before a quote: doubled there, kept elsewhere.
      {{"p", "dir with\\ space\\"}, "p \"dir with\\ space\\\\\""},
      {{"p", "x\\\"y"}, "p \"x\\\\\\\"y\""},
  };
  for (const auto& c : cases) EXPECT_EQ(WindowsCommandLine(c.words), c.line) << c.line;
}

}  // namespace
}  // namespace kelvane
