// Key strings reach the injector in the platform's reading of the configured bytes.
#include "host/keystrokes.h"

#include "support/kelvane_fixture.h"

namespace kelvane {
namespace {

using KeystrokesTest = KelvaneFixture;

TEST_F(KeystrokesTest, TheKeyStringIsReadAsTheGivenDecoderReadsIt) {
  KeyInjector& keys = Form().platform.keys;
  // Byte 0xE9 is "é" in Latin-1 and Windows-1252 (the platform's default reading here),
  // "й" in Windows-1251.
  ASSERT_TRUE(SendKeyString(keys, Form().platform.decodeConfigText, "{ENTER}\xE9"));
  ConfigTextDecoder cp1251 = [](std::string_view bytes) {
    std::u32string text;
    for (unsigned char byte : bytes) text += byte == 0xE9 ? U'\u0439' : char32_t{byte};
    return text;
  };
  ASSERT_TRUE(SendKeyString(keys, cp1251, "{ENTER}\xE9"));
  ASSERT_EQ(sim_.keys.sent.size(), 2u);
  ASSERT_EQ(sim_.keys.sent[0].size(), 2u);
  EXPECT_EQ(sim_.keys.sent[0][1].character, U'\u00E9');
  ASSERT_EQ(sim_.keys.sent[1].size(), 2u);
  EXPECT_FALSE(sim_.keys.sent[1][0].isCharacter);
  EXPECT_EQ(sim_.keys.sent[1][1].character, U'\u0439');
  EXPECT_FALSE(SendKeyString(keys, cp1251, "{BOGUS}"));
  EXPECT_EQ(sim_.keys.sent.size(), 2u);
}

}  // namespace
}  // namespace kelvane
