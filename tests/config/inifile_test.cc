// cInifile: its reads and writes over the portable file store (files in memory), the calls it makes of the store,
// the long-list reads, and the saving and restoring of a window's placement.
#include "config/inifile.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/ini_store.h"
#include "platform/sim/memory_file_system.h"

namespace kelvane {
namespace {

using namespace std::string_literals;

// A store that answers reads with a scripted list text, cut as the platform cuts lists, and
// records every call.
class ScriptedStore : public ProfileStore {
 public:
  struct Read {
    std::optional<std::string> section, key;
    std::string defaultText;
    uint32_t size;
  };
  struct Write {
    std::string section;
    std::optional<std::string> key, text;
  };

  uint32_t GetString(const std::optional<std::string>& section,
                     const std::optional<std::string>& key, const std::string& defaultText,
                     std::string* buffer, uint32_t bufferSize, const std::string&) override {
    // Recorded before any cutting, so a test sees the size that cInifile asked for.
    reads.push_back({section, key, defaultText, bufferSize});
    // Without a key the scripted list is returned, whether keys or sections were asked for; the
    // section argument plays no part in the choice.
    std::string text = key ? value : list;
    if (key && text.size() >= bufferSize) text.resize(bufferSize - 1);
    // A list needs two closing bytes: 8191 characters do not fit in a buffer of 8192 and come back
    // as 8190. The shortened count is the only sign the caller gets.
    if (!key && text.size() + 2 > bufferSize) text.resize(bufferSize - 2);
    *buffer = text;
    return static_cast<uint32_t>(text.size());
  }
  int32_t WriteString(const std::string& section, const std::optional<std::string>& key,
                      const std::optional<std::string>& text, const std::string&) override {
    writes.push_back({section, key, text});
    // The result is whatever the test has set, so even a value no real store gives can be followed
    // to LastReturnCode.
    return writeResult;
  }

  std::string value;
  std::string list;
  int32_t writeResult = 1;
  std::vector<Read> reads;
  std::vector<Write> writes;
};

class InifileOverFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files_.AddFolder(folder_);
    ini_.SetPath(folder_ + "/KELVANE.INI");
  }

  void Put(const std::string& bytes) { files_.Put(ini_.Path(), bytes); }
  // A missing file and an empty one look the same here; a test that cares about the difference
  // asks files_.Exists.
  std::string Contents() { return files_.ReadFile(ini_.Path()).value_or(""); }

  const std::string folder_ = "/car";
  MemoryFileSystem files_;
  IniFileStore store_{files_};
  // The last of three: ini_ uses store_, which uses files_, so this order of declaration must be
  // kept.
  cInifile ini_{store_};
};

TEST_F(InifileOverFileTest, StartsEmptyAndKeepsItsSettings) {
  cInifile fresh(store_);
  EXPECT_EQ(fresh.Path(), "");
  EXPECT_EQ(fresh.Section(), "");
  EXPECT_EQ(fresh.Key(), "");
  EXPECT_EQ(fresh.Default(), "");
  // Zero also means failure, so Success is false until a write has gone well.
  EXPECT_EQ(fresh.LastReturnCode(), 0);
  EXPECT_FALSE(fresh.Success());
  fresh.SetSection("S");
  fresh.SetKey("k");
  fresh.SetDefault("d");
  EXPECT_EQ(fresh.Value(), "d");  // no file at an empty path: the default
  EXPECT_EQ(fresh.Section(), "S");
  EXPECT_EQ(fresh.Key(), "k");
  EXPECT_EQ(fresh.Default(), "d");
}

TEST_F(InifileOverFileTest, ValueGivesTheTextOrTheDefault) {
  Put("[S]\r\nEmpty=\r\nLong=" + std::string(300, 'x') + "\r\n");
  ini_.SetSection("s");
  ini_.SetDefault("-1");
  ini_.SetKey("Missing");
  EXPECT_EQ(ini_.Value(), "-1");
  ini_.SetKey("EMPTY");
  EXPECT_EQ(ini_.Value(), "");
  ini_.SetKey("Long");
  EXPECT_EQ(ini_.Value(), std::string(254, 'x'));
  ini_.SetKey("Missing");
  // The default goes through the same buffer of 255 as a value, so it too is cut to 254
  // characters.
  ini_.SetDefault(std::string(300, 'd'));
  EXPECT_EQ(ini_.Value(), std::string(254, 'd'));
}

TEST_F(InifileOverFileTest, EnumeratesTheKeysOfASectionInOrder) {
  Put("[Other]\r\nz=0\r\n[S]\r\na=1\r\nb=2\r\nc=3\r\n");
  // The old name and the odd count show that enumeration replaces both and does not append to
  // them.
  std::vector<std::string> names{"stale"};
  int32_t count = -5;
  ini_.SetDefault("-1");
  // The section is found in either case, and the names come back as the file spells them.
  for (const char* section : {"S", "s"}) {
    ini_.SetSection(section);
    ini_.EnumerateCurrentSection(names, count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
  }
  ini_.EnumerateAllSections(names, count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(names, (std::vector<std::string>{"Other", "S"}));
}

TEST_F(InifileOverFileTest, MissingSectionsAndFilesEnumerateNothing) {
  std::vector<std::string> names{"stale"};
  int32_t count = 7;
  ini_.SetSection("S");
  ini_.SetDefault("-1");  // the reader returns it for a missing section; it holds no name
  ini_.EnumerateCurrentSection(names, count);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(names.empty());
  ini_.EnumerateAllSections(names, count);
  EXPECT_EQ(count, 0);
  // Now the file exists but holds only another section; the outcome must be the same as with no
  // file.
  Put("[T]\r\na=1\r\n");
  ini_.EnumerateCurrentSection(names, count);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(names.empty());
}

// A configuration with more message names than an 8192-character list holds: every name
// must still come back.
TEST_F(InifileOverFileTest, LongListsComeBackWhole) {
  std::string file = "[IBusIdsDefine]\r\n";
  std::vector<std::string> expected;
  // Each name has 15 characters, up to four digits and a NUL: 28,890 in all for the 1500 keys, so
  // neither 8192 nor 16,384 characters would be enough.
  for (int i = 0; i < 1500; ++i) {
    expected.push_back("Message_number_" + std::to_string(i));
    file += expected.back() + "=" + std::to_string(i % 256) + "\r\n";
  }
  // Together with [IBusIdsDefine] these make the 901 sections expected below, and their list is
  // also longer than one buffer.
  for (int i = 0; i < 900; ++i) file += "[ID:Section_number_" + std::to_string(i) + "]\r\n";
  Put(file);
  ini_.SetSection("IBusIdsDefine");
  std::vector<std::string> names;
  int32_t count = 0;
  ini_.EnumerateCurrentSection(names, count);
  ASSERT_EQ(count, 1500);
  EXPECT_EQ(names, expected);
  ini_.EnumerateAllSections(names, count);
  ASSERT_EQ(count, 901);
  EXPECT_EQ(names.back(), "ID:Section_number_899");
  EXPECT_GT(ini_.Sections().size(), 8192u);
}

TEST_F(InifileOverFileTest, WritesAndDeletesReportThroughLastReturnCode) {
  ini_.SetSection("S");
  ini_.SetKey("k");
  // Three characters, with a NUL in the middle that the suffix s preserves. SetValue takes the
  // string by reference and removes the NUL from it before the write.
  std::string text = "1\0"s + "2";
  ini_.SetValue(text);
  EXPECT_EQ(text, "12");  // the caller's string loses its NUL too
  EXPECT_TRUE(ini_.Success());
  ini_.SetDefault("");
  EXPECT_EQ(ini_.Value(), "12");

  // The store refuses a text with a line break, so the call reports 0 and the value written before
  // must survive.
  std::string bad = "a\nb";
  ini_.SetValue(bad);
  EXPECT_EQ(ini_.LastReturnCode(), 0);
  EXPECT_FALSE(ini_.Success());
  EXPECT_EQ(ini_.Value(), "12");

  ini_.DeleteKey();
  EXPECT_TRUE(ini_.Success());
  // Deleting the last key leaves the header; the section goes only with DeleteSection.
  EXPECT_EQ(Contents(), "[S]\r\n");
  ini_.DeleteSection();
  EXPECT_TRUE(ini_.Success());
  EXPECT_EQ(Contents(), "");

  // The folder does not exist, so the file cannot be created and the write fails.
  ini_.SetPath(folder_ + "/missing/x.ini");
  ini_.SetValue(text);
  EXPECT_FALSE(ini_.Success());
}

TEST_F(InifileOverFileTest, SettingINISectionRemovesTheSection) {
  Put("[S]\r\na=1\r\n[T]\r\nb=2\r\n");
  ini_.SetSection("S");
  // The text is passed to the store without a key, and the file store treats a write without a key
  // as the removal of the section, whatever the text says. Thus c=3 appears nowhere.
  ini_.SetINISection("c=3");
  EXPECT_TRUE(ini_.Success());
  EXPECT_EQ(Contents(), "[T]\r\nb=2\r\n");
}

TEST(InifileCallsTest, ReadsUseTheFixedBufferSizesAndTheCurrentSettings) {
  ScriptedStore store;
  cInifile ini(store);
  ini.SetPath("p");
  ini.SetSection("S");
  ini.SetKey("K");
  ini.SetDefault("D");
  store.value = "v";
  EXPECT_EQ(ini.Value(), "v");
  store.list = "a\0b\0"s;
  EXPECT_EQ(ini.INISection(), "a\0b\0"s);
  EXPECT_EQ(ini.Sections(), "a\0b\0"s);
  ASSERT_EQ(store.reads.size(), 3u);
  EXPECT_EQ(store.reads[0].section, "S");
  EXPECT_EQ(store.reads[0].key, "K");
  EXPECT_EQ(store.reads[0].defaultText, "D");
  EXPECT_EQ(store.reads[0].size, 255u);
  EXPECT_EQ(store.reads[1].section, "S");
  // No key is passed, although one is set: that is what turns the read into a list of keys. For
  // the sections, the section is left out as well.
  EXPECT_EQ(store.reads[1].key, std::nullopt);
  EXPECT_EQ(store.reads[1].defaultText, "D");
  EXPECT_EQ(store.reads[1].size, 8192u);
  EXPECT_EQ(store.reads[2].section, std::nullopt);
  EXPECT_EQ(store.reads[2].size, 8192u);
  EXPECT_EQ(ini.LastReturnCode(), 0);  // reads leave it alone
}

TEST(InifileCallsTest, AFilledListBufferIsReadAgainLarger) {
  ScriptedStore store;
  cInifile ini(store);
  ini.SetSection("S");
  // 8190 letters and a NUL make 8191, while a buffer of 8192 has room for 8190 beside the two
  // closing bytes. The first read therefore comes back filled to its limit, which cInifile must
  // take as a sign of a possible cut, and it reads again with twice the size.
  store.list = std::string(8190, 'n') + '\0';  // one more than an 8192 buffer gives whole
  EXPECT_EQ(ini.INISection(), store.list);
  ASSERT_EQ(store.reads.size(), 2u);
  EXPECT_EQ(store.reads[1].size, 16384u);
}

TEST(InifileCallsTest, EmptyNamesAreKeptForKeysButDroppedForSections) {
  ScriptedStore store;
  cInifile ini(store);
  // Only text closed by a NUL counts as a name, so "trailing" is dropped from both lists. The two
  // NULs in a row enclose an empty name, which the key list keeps and the section list leaves out.
  // This is also why a default such as "-1" yields no name.
  store.list = "a\0\0b\0trailing"s;
  std::vector<std::string> names;
  int32_t count = 0;
  ini.EnumerateCurrentSection(names, count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "", "b"}));
  ini.EnumerateAllSections(names, count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

TEST(InifileCallsTest, WritesPassTheirArgumentsAndStoreTheResult) {
  ScriptedStore store;
  cInifile ini(store);
  ini.SetSection("S");
  ini.SetKey("K");
  // Neither 0 nor 1, to show that the store's result is kept as it is and not reduced to success
  // or failure.
  store.writeResult = 7;
  std::string text = "t";
  ini.SetValue(text);
  EXPECT_EQ(ini.LastReturnCode(), 7);
  store.writeResult = 0;
  ini.DeleteKey();
  EXPECT_EQ(ini.LastReturnCode(), 0);
  store.writeResult = 1;
  ini.DeleteSection();
  // Differs from DeleteSection only in its text: both leave the key out.
  ini.SetINISection("ignored");
  ASSERT_EQ(store.writes.size(), 4u);
  EXPECT_EQ(store.writes[0].key, "K");
  EXPECT_EQ(store.writes[0].text, "t");
  EXPECT_EQ(store.writes[1].key, "K");
  EXPECT_EQ(store.writes[1].text, std::nullopt);
  EXPECT_EQ(store.writes[2].key, std::nullopt);
  EXPECT_EQ(store.writes[2].text, std::nullopt);
  EXPECT_EQ(store.writes[3].key, std::nullopt);
  EXPECT_EQ(store.writes[3].text, "ignored");
  for (const auto& write : store.writes) EXPECT_EQ(write.section, "S");
}

TEST(InifileCallsTest, CLngDefaultFallsBackOnEveryFailure) {
  ScriptedStore store;
  cInifile ini(store);
  // The conversion is that of 32-bit configuration text: "2.5" goes to the even 2, "&H10" is 16,
  // and 2147483648, one above the largest value, gives the default. The lowest value, -2147483648,
  // still converts.
  EXPECT_EQ(ini.CLngDefault("12", 0), 12);
  EXPECT_EQ(ini.CLngDefault("FAIL", 5), 5);
  EXPECT_EQ(ini.CLngDefault("", 7), 7);
  EXPECT_EQ(ini.CLngDefault("2.5", 0), 2);
  EXPECT_EQ(ini.CLngDefault("&H10", 0), 16);
  EXPECT_EQ(ini.CLngDefault("2147483648", -3), -3);
  EXPECT_EQ(ini.CLngDefault("-2147483648", 0), INT32_MIN);
}

// A window whose every call can be made to fail, recording what was done to it.
class FakeWindow : public FormWindow {
 public:
  CallResult<int32_t> WindowState() override { return Give("WindowState", state); }
  CallResult<bool> SetWindowState(int32_t s) override {
    // A failing call changes nothing in the window, so the tests can check that the state is the
    // one from before.
    if (fail == "SetWindowState") return CallResult<bool>::Fail(438, "no such property");
    state = s;
    return CallResult<bool>::Ok(true);
  }
  CallResult<int32_t> Left() override { return Give("Left", left); }
  CallResult<int32_t> Top() override { return Give("Top", top); }
  CallResult<int32_t> Width() override { return Give("Width", width); }
  CallResult<int32_t> Height() override { return Give("Height", height); }
  CallResult<bool> Move(int32_t l, int32_t t, int32_t w, int32_t h) override {
    if (fail == "Move") return CallResult<bool>::Fail(438, "no such method");
    // The move is only recorded; left, top and the size keep their values. Each load thus starts
    // from the same current placement.
    moves.push_back({l, t, w, h});
    return CallResult<bool>::Ok(true);
  }
  CallResult<int32_t> ScreenWidth() override { return Give("ScreenWidth", screenWidth); }
  CallResult<int32_t> ScreenHeight() override { return Give("ScreenHeight", screenHeight); }
  CallResult<double> TwipsPerPixelX() override {
    if (fail == "TwipsPerPixelX") return CallResult<double>::Fail(438, "no such property");
    return CallResult<double>::Ok(px);
  }
  CallResult<double> TwipsPerPixelY() override {
    if (fail == "TwipsPerPixelY") return CallResult<double>::Fail(438, "no such property");
    return CallResult<double>::Ok(py);
  }

  int32_t state = kWindowNormal;
  int32_t left = 1200, top = 900, width = 6000, height = 4500;
  // Screen and window are measured in twips: at 15 to the pixel, 1024 by 768 pixels are 15360 by
  // 11520.
  int32_t screenWidth = 1024 * 15, screenHeight = 768 * 15;
  double px = 15, py = 15;
  // Holds the name of one method, spelled exactly as that method compares it; a misspelt name
  // would make nothing fail.
  std::string fail;  // the call that fails
  std::vector<std::vector<int32_t>> moves;

 private:
  CallResult<int32_t> Give(const std::string& name, int32_t value) {
    if (fail == name) return CallResult<int32_t>::Fail(438, "no such property");
    return CallResult<int32_t>::Ok(value);
  }
};

class FormPositionTest : public InifileOverFileTest {
 protected:
  void SetUp() override {
    // The base has to run first, as it sets the path. The settings after it are marks: saving and
    // loading use other keys and defaults on the way, and must put these back on every way out.
    InifileOverFileTest::SetUp();
    ini_.SetSection("Window");
    ini_.SetKey("Caller");
    ini_.SetDefault("CallerDefault");
  }
  void Saved(const std::string& keys) { Put("[Window]\r\n" + keys); }
  void ExpectSettingsRestored() {
    EXPECT_EQ(ini_.Key(), "Caller");
    EXPECT_EQ(ini_.Default(), "CallerDefault");
    EXPECT_EQ(ini_.Section(), "Window");
  }

  FakeWindow window_;
};

TEST_F(FormPositionTest, SaveWritesThePlacementOfANormalWindow) {
  ini_.SaveFormPosition(window_);
  EXPECT_EQ(Contents(),
            "[Window]\r\nMaximised=0\r\nLeft=1200\r\nTop=900\r\nWidth=6000\r\nHeight=4500\r\n");
  EXPECT_TRUE(ini_.Success());
  ExpectSettingsRestored();
}

TEST_F(FormPositionTest, SaveOfAMinimisedWindowWritesNothing) {
  window_.state = kWindowMinimised;
  ini_.SaveFormPosition(window_);
  // Asks for the file itself, because Contents() could not tell a file left empty from none.
  EXPECT_FALSE(files_.Exists(ini_.Path()));
  ExpectSettingsRestored();
}

TEST_F(FormPositionTest, SaveOfAMaximisedWindowKeepsTheNormalPlacement) {
  Saved("Maximised=0\r\nLeft=1\r\n");
  window_.state = kWindowMaximised;
  ini_.SaveFormPosition(window_);
  // Only the flag changes. Left stays at the saved 1 and is not replaced by the window's 1200,
  // since a maximised window's own position is not the one to come back to.
  EXPECT_EQ(Contents(), "[Window]\r\nMaximised=1\r\nLeft=1\r\n");
}

TEST_F(FormPositionTest, SaveStopsAtAFailingPropertyAndKeepsWhatItWrote) {
  // The properties are saved in the order Left, Top, Width, Height, so the first two are already
  // in the file when Width fails, and Height is not reached.
  window_.fail = "Width";
  ini_.SaveFormPosition(window_);
  EXPECT_EQ(Contents(), "[Window]\r\nMaximised=0\r\nLeft=1200\r\nTop=900\r\n");
  // The writes before the failure had succeeded, so the 0 shows that the failure resets the code.
  EXPECT_EQ(ini_.LastReturnCode(), 0);
  ExpectSettingsRestored();
}

TEST_F(FormPositionTest, LoadRestoresASavedPlacement) {
  Saved("Left=2000\r\nTop=1500\r\nWidth=5000\r\nHeight=4000\r\nMaximised=0\r\n");
  ini_.LoadFormPosition(window_);
  ASSERT_EQ(window_.moves.size(), 1u);
  // This placement fits on the screen and is above the minimum size, so it is used unchanged.
  EXPECT_EQ(window_.moves[0], (std::vector<int32_t>{2000, 1500, 5000, 4000}));
  EXPECT_EQ(window_.state, kWindowNormal);
  ExpectSettingsRestored();
}

struct PlacementCase {
  const char* name;
  std::string saved;  // keys of [Window]
  // Used for both axes. The margin kept at each screen edge is four pixels, rounded to whole twips
  // with halves to the even neighbour: 15 gives 60, 15.125 gives 60.5 and so 60, 15.375 gives 61.5
  // and so 62.
  double px;
  // A narrower or lower window is enlarged to these: the current 6000 by 4500 becomes 8000 by 5000
  // when those are the minimum.
  int32_t minWidth, minHeight;
  // With a margin of 60, a saved Left of 14000 and a width of 6000 would pass the right edge, so
  // Left becomes 15360 - 60 - 6000 = 9300. A width of 20000 shrinks to 15360 - 120 = 15240. If
  // that room is less than the minimum width, as with 16000, the window is not moved at all.
  std::vector<int32_t> move;  // empty: not moved
};

void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

class LoadPlacementTest : public FormPositionTest,
                          public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(LoadPlacementTest, KeepsTheWindowOnTheScreen) {
  const PlacementCase& c = GetParam();
  Saved(c.saved);
  window_.px = window_.py = c.px;
  ini_.LoadFormPosition(window_, c.minWidth, c.minHeight);
  if (c.move.empty()) {
    EXPECT_TRUE(window_.moves.empty());
  } else {
    // Stops the test here if there was no move, since the next line reads the first one.
    ASSERT_EQ(window_.moves.size(), 1u);
    EXPECT_EQ(window_.moves[0], c.move);
  }
  ExpectSettingsRestored();
}

// The screen is 15360 by 11520 twips; the window stands at 1200, 900, 6000 by 4500.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadPlacementTest,
    ::testing::Values(
        PlacementCase{"nothing_saved_keeps_current", "", 15, 3000, 3000,
                      {1200, 900, 6000, 4500}},
        PlacementCase{"nothing_saved_minimum_size", "", 15, 8000, 5000,
                      {1200, 900, 8000, 5000}},
        PlacementCase{"left_zero_becomes_four_pixels", "Left=0\r\nTop=0\r\n", 15, 3000, 3000,
                      {60, 60, 6000, 4500}},
        PlacementCase{"junk_keeps_current", "Left=abc\r\nWidth=\r\n", 15, 3000, 3000,
                      {1200, 900, 6000, 4500}},
        PlacementCase{"past_right_edge_moves_left", "Left=14000\r\n", 15, 3000, 3000,
                      {15360 - 60 - 6000, 900, 6000, 4500}},
        PlacementCase{"past_bottom_edge_moves_up", "Top=11000\r\n", 15, 3000, 3000,
                      {1200, 11520 - 60 - 4500, 6000, 4500}},
        PlacementCase{"wider_than_screen_shrinks", "Width=20000\r\nHeight=20000\r\n", 15, 3000,
                      3000, {60, 60, 15360 - 120, 11520 - 120}},
        PlacementCase{"screen_below_minimum_no_move", "", 15, 16000, 3000, {}},
        PlacementCase{"margin_rounds_half_down_to_even", "Left=0\r\nTop=0\r\n", 15.125, 3000,
                      3000, {60, 60, 6000, 4500}},
        PlacementCase{"margin_rounds_half_up_to_even", "Left=0\r\nTop=0\r\n", 15.375, 3000,
                      3000, {62, 62, 6000, 4500}}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(FormPositionTest, LoadMaximisesWhenSaved) {
  Saved("Maximised=1\r\n");
  ini_.LoadFormPosition(window_);
  // The window is moved first and maximised after, so it also has its normal placement to return
  // to.
  EXPECT_EQ(window_.moves.size(), 1u);
  EXPECT_EQ(window_.state, kWindowMaximised);
  ExpectSettingsRestored();
}

TEST_F(FormPositionTest, LoadThatFailsBeforeMovingLeavesTheWindow) {
  Saved("Left=2000\r\nMaximised=1\r\n");
  for (const char* failing : {"Left", "Height", "TwipsPerPixelY", "ScreenWidth", "Move"}) {
    SCOPED_TRACE(failing);
    std::string text = "1";
    ini_.SetKey("Marker");
    // A write that succeeds sets the code to 1, so the 0 expected after the load must come from
    // the load and not from the round before. The key is set back to Caller afterwards, as
    // ExpectSettingsRestored compares with that name.
    ini_.SetValue(text);
    ini_.SetKey("Caller");
    ASSERT_TRUE(ini_.Success());
    window_.fail = failing;
    window_.moves.clear();
    ini_.LoadFormPosition(window_);
    EXPECT_TRUE(window_.moves.empty());
    // Maximised=1 is saved, yet the state stays normal: a load that fails at or before the move
    // does not get as far as maximising.
    EXPECT_EQ(window_.state, kWindowNormal);
    EXPECT_EQ(ini_.LastReturnCode(), 0);
    ExpectSettingsRestored();
  }
}

TEST_F(FormPositionTest, LoadThatFailsAfterMovingKeepsTheMove) {
  Saved("Maximised=1\r\n");
  window_.fail = "SetWindowState";
  ini_.LoadFormPosition(window_);
  // The move came before the failing call and is not undone; only the return code tells that the
  // load was not completed.
  EXPECT_EQ(window_.moves.size(), 1u);
  EXPECT_EQ(ini_.LastReturnCode(), 0);
  ExpectSettingsRestored();
}

}  // namespace
}  // namespace kelvane
