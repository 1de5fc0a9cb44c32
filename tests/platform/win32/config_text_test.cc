// The configuration's text read in UTF-8 or the ANSI code page, for the window and the keys.
#include "platform/win32/config_text.h"

#include <gtest/gtest.h>

#include "platform/win32/windows_api.h"

namespace kelvane {
namespace {

TEST(ConfigTextTest, Utf8ElseTheAnsiCodePage) {
  if (GetACP() != 1252) GTEST_SKIP() << "SKIPPED: the ANSI code page is " << GetACP();
  const struct {
    const char* bytes;
    std::u32string points;
  } cases[] = {
      {"", U""},
      {"Volume up", U"Volume up"},
      {"caf\xC3\xA9", U"caf\u00E9"},          // UTF-8
      {"caf\xE9", U"caf\u00E9"},              // Windows-1252
      {"5 \x80 \x93x\x94", U"5 \u20AC \u201Cx\u201D"},  // where 1252 is not Latin-1
      {"\xF0\x9F\x8E\xB5", U"\U0001F3B5"},    // beyond the 16-bit range: one code point
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConfigTextToCodePoints(c.bytes), c.points) << c.bytes;
  }
  EXPECT_EQ(ConfigTextToWide("\x80"), L"\u20AC");
}

}  // namespace
}  // namespace kelvane
