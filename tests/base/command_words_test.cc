// Splitting a command into its words as a POSIX shell does, without anything a shell
// would expand or interpret.
#include "base/command_words.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

using Words = std::vector<std::string>;

TEST(CommandWordsTest, SplitsLikeAShellWithoutExpanding) {
  // In the row with "keep", double quotes leave the backslash before n but drop it before $ and
  // before another backslash; single quotes keep theirs.
  const struct {
    const char* text;
    Words words;
  } cases[] = {
      {"camera", {"camera"}},
      {"  mpv   --fs\t/dev/video0 ", {"mpv", "--fs", "/dev/video0"}},
      {"say 'two words' \"and three words\"", {"say", "two words", "and three words"}},
      {"say it\\'s \"a \\\"quote\\\"\"", {"say", "it's", "a \"quote\""}},
      {"echo ';' $HOME `id` > out", {"echo", ";", "$HOME", "`id`", ">", "out"}},
      {"a'b'\"c\"d", {"abcd"}},
      {"x '' \"\"", {"x", "", ""}},
      {"p 'back\\slash' \"keep\\n \\$ \\\\\"", {"p", "back\\slash", "keep\\n $ \\"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    auto words = SplitCommandWords(c.text);
    // Stops the test before an empty optional is dereferenced. The empty text must pass here too:
    // it gives zero words, not a rejection.
    ASSERT_TRUE(words.has_value()) << c.text;
    EXPECT_EQ(*words, c.words) << c.text;
  }
}

TEST(CommandWordsTest, UnclosedQuotesAndATrailingBackslashAreRejected) {
  // In the third text the last quote is escaped, so the opening one never closes; the fourth ends
  // in a backslash with nothing to escape.
  for (const char* text : {"say 'open", "say \"open", "say \"open\\\"", "end\\"}) {
    EXPECT_FALSE(SplitCommandWords(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace kelvane
