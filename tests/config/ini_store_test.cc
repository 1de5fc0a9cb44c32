// The INI file store over small files held in memory: reads, lists, truncation and writes.
// Its file operations on a real disk are tested with the POSIX file system.
#include "config/ini_store.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sim/memory_file_system.h"
#include "support/store_reads.h"

namespace kelvane {
namespace {

using namespace std::string_literals;

// Stands for an argument left out. In a read, no key asks for the key names of a section and no
// section asks for the section names; in a write, no text removes the key and no key removes the
// section.
constexpr auto kNone = std::nullopt;

class IniStoreTest : public ::testing::Test {
 protected:
  // Only the folder exists at first, not the file. That lets the tests of a missing file run as
  // they are, and lets a write create it.
  IniStoreTest() { files_.AddFolder(folder_); }

  void Put(const std::string& bytes) { files_.Put(path_, bytes); }

  // None when there is no file, which the write table must tell from a file that is empty.
  std::optional<std::string> Contents() { return files_.ReadFile(path_); }

  // What the seam hands back for one read: the count and the buffer up to it.
  std::pair<uint32_t, std::string> Get(std::optional<std::string> section,
                                       std::optional<std::string> key,
                                       const std::string& defaultText, uint32_t size) {
    return test::ReadString(store_, section, key, defaultText, size, path_);
  }

  // Files other than the INI file.
  std::vector<std::string> Leftovers() const {
    // The write tests expect this list to be empty: whatever the store does to replace the file,
    // it may leave no second file beside it.
    std::vector<std::string> names;
    for (const std::string& path : files_.Paths()) {
      if (path != path_) names.push_back(path);
    }
    return names;
  }

  const std::string folder_ = "/car";
  const std::string path_ = folder_ + "/KELVANE.INI";
  MemoryFileSystem files_;
  // Members are built in the order of their declaration, and the store is given files_ here, so
  // files_ must stay above it.
  IniFileStore store_{files_};
};

// Each oddity serves a row of the read table: ComPort twice in a section, a commented key, a line
// without an equals sign, quotes around blanks, and a second section whose name differs from the
// first only in case.
const std::string kSample =
    "[Settings]\r\n"
    "ComPort=1\r\n"
    "  AppName =  Front End  \r\n"
    "Empty=\r\n"
    "Quoted=\"  padded  \"\r\n"
    "; a comment\r\n"
    ";Hidden=1\r\n"
    "NoEquals\r\n"
    "ComPort=2\r\n"
    "\r\n"
    "[IBusIdsDefine]\r\n"
    "VolUp=10\r\n"
    "VolDown=11\r\n"
    "[settings]\r\n"
    "Late=1\r\n";

struct ReadCase {
  const char* name;
  std::optional<std::string> section;
  std::optional<std::string> key;
  std::string defaultText;
  // The size counts the closing NUL and the count does not, so a value read with size 255 has at
  // most 254 characters.
  uint32_t size;
  uint32_t count;
  std::string text;
};

// Makes GoogleTest name the case in a failure instead of dumping its members.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class IniStoreReadTest : public IniStoreTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IniStoreReadTest, ReadsAsThePlatformDoes) {
  Put(kSample);
  const ReadCase& c = GetParam();
  auto [count, text] = Get(c.section, c.key, c.defaultText, c.size);
  EXPECT_EQ(count, c.count);
  EXPECT_EQ(text, c.text);
}

// Lists count the NUL after each name but not the one that closes the list: the three section
// names take 9 + 14 + 9 = 32. A value is cut to size - 1, a list to size - 2, so size 34 holds
// that list whole and size 33 gives 31. The key list has 8 + 8 + 6 + 7 + 8 = 37 and leaves out
// comments, the line without an equals sign, and Late, which stands in the repeated section.
INSTANTIATE_TEST_SUITE_P(
    Table, IniStoreReadTest,
    ::testing::Values(
        ReadCase{"value", "Settings", "ComPort", "-1", 255, 1, "1"},
        ReadCase{"names_ignore_case", "SETTINGS", "comport", "-1", 255, 1, "1"},
        ReadCase{"names_are_trimmed", " Settings\t", " ComPort ", "-1", 255, 1, "1"},
        ReadCase{"spaces_around_value", "Settings", "AppName", "", 255, 9, "Front End"},
        ReadCase{"empty_value_is_not_default", "Settings", "Empty", "-1", 255, 0, ""},
        ReadCase{"quotes_removed", "Settings", "Quoted", "", 255, 10, "  padded  "},
        ReadCase{"comment_key_still_reads", "Settings", ";Hidden", "", 255, 1, "1"},
        ReadCase{"line_without_equals_reads_default", "Settings", "NoEquals", "d", 255, 1,
                 "d"},
        ReadCase{"duplicate_key_first_wins", "Settings", "ComPort", "", 255, 1, "1"},
        ReadCase{"duplicate_section_unseen", "Settings", "Late", "d", 255, 1, "d"},
        ReadCase{"missing_key", "Settings", "Nothing", "-1", 255, 2, "-1"},
        ReadCase{"missing_section", "Nowhere", "ComPort", "-1", 255, 2, "-1"},
        ReadCase{"default_loses_trailing_spaces", "Settings", "Nothing", " x  ", 255, 2, " x"},
        ReadCase{"value_cut_to_size_less_one", "IBusIdsDefine", "VolUp", "", 2, 1, "1"},
        ReadCase{"size_one_gives_nothing", "IBusIdsDefine", "VolUp", "", 1, 0, ""},
        ReadCase{"size_zero_gives_nothing", "IBusIdsDefine", "VolUp", "", 0, 0, ""},
        ReadCase{"default_cut_too", "Settings", "Nothing", "abcdef", 4, 3, "abc"},
        ReadCase{"key_list_keeps_file_order", "Settings", kNone, "", 8192, 37,
                 "ComPort\0AppName\0Empty\0Quoted\0ComPort\0"s},
        ReadCase{"key_list_missing_section_gives_default", "Nowhere", kNone, "-1", 8192, 2,
                 "-1"},
        ReadCase{"key_list_cut_to_size_less_two", "Settings", kNone, "", 12, 10,
                 "ComPort\0Ap"s},
        ReadCase{"section_list", kNone, kNone, "-1", 8192, 32,
                 "Settings\0IBusIdsDefine\0settings\0"s},
        ReadCase{"section_list_ignores_key", kNone, "ComPort", "-1", 8192, 32,
                 "Settings\0IBusIdsDefine\0settings\0"s},
        ReadCase{"section_list_needs_one_spare", kNone, kNone, "", 33, 31,
                 "Settings\0IBusIdsDefine\0settings"s},
        ReadCase{"section_list_fits", kNone, kNone, "", 34, 32,
                 "Settings\0IBusIdsDefine\0settings\0"s}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST_F(IniStoreTest, AMissingFileReadsAsEmpty) {
  EXPECT_EQ(Get("Settings", "ComPort", "-1", 255), std::make_pair(2u, "-1"s));
  EXPECT_EQ(Get("Settings", kNone, "-1", 8192), std::make_pair(2u, "-1"s));
  // The list of sections takes no default: with no file it is empty, whereas a key list gives back
  // "-1".
  EXPECT_EQ(Get(kNone, kNone, "-1", 8192), std::make_pair(0u, ""s));
}

TEST_F(IniStoreTest, ALongValueIsCutTo254Characters) {
  std::string value(300, 'v');
  Put("[S]\nk=" + value + "\n");
  EXPECT_EQ(Get("S", "k", "", 255), std::make_pair(254u, value.substr(0, 254)));
}

TEST_F(IniStoreTest, LineEndingsByteOrderMarkAndNulBytes) {
  // Three line endings in one file: a lone CR, a lone LF and the pair. The key before any header
  // belongs to the section with the empty name, and a NUL ends its line, so b is "2" without the
  // junk. The literal is split after the mark because the a would otherwise be read as one more
  // hexadecimal digit.
  Put("\xEF\xBB\xBF" "a=0\r[S]\ra=1\nb=2\x00junk\r\n[T]\n"s);
  EXPECT_EQ(Get("", "a", "", 255), std::make_pair(1u, "0"s));
  EXPECT_EQ(Get("S", "a", "", 255), std::make_pair(1u, "1"s));
  EXPECT_EQ(Get("S", "b", "", 255), std::make_pair(1u, "2"s));
  // The nameless section can be read but is not listed, so only S and T appear, each with its NUL.
  EXPECT_EQ(Get(kNone, kNone, "", 8192), std::make_pair(4u, "S\0T\0"s));
}

TEST_F(IniStoreTest, UnicodeFilesReadOneCharacterPerByte) {
  // The suffix s keeps the NULs, at which a plain literal would end. U+00E9 fits in one byte;
  // U+4E2D does not and becomes a question mark, so the count is two.
  Put("\xFE\xFF\0[\0S\0]\0\n\0k\0=\0\xE9\x4E\x2D"s);  // big-endian: k = e-acute, U+4E2D
  EXPECT_EQ(Get("S", "k", "", 255), std::make_pair(2u, "\xE9?"s));
}

TEST_F(IniStoreTest, GetStringIntoWritesExactlyThePlatformsBytes) {
  Put(kSample);
  // The list and its closing NUL, and nothing past them.
  std::vector<char> buffer(64, '#');
  // VolUp and VolDown take 6 + 8 = 14 with their NULs. The closing NUL goes to index 14, and the #
  // at index 15 shows that nothing was written beyond it.
  uint32_t count = store_.GetStringInto("IBusIdsDefine", kNone, "", buffer.data(), 20, path_);
  EXPECT_EQ(count, 14u);
  EXPECT_EQ(std::string(buffer.data(), 16), "VolUp\0VolDown\0\0#"s);
  // A cut list ends with one NUL at size - 2; the last byte stays untouched.
  std::fill(buffer.begin(), buffer.end(), '#');
  // Size 8 leaves 6 for the names, which is just VolUp and its NUL. The closing NUL is at index 6,
  // and index 7, though inside the buffer, keeps its #.
  count = store_.GetStringInto("IBusIdsDefine", kNone, "", buffer.data(), 8, path_);
  EXPECT_EQ(count, 6u);
  EXPECT_EQ(std::string(buffer.data(), 9), "VolUp\0\0##"s);
}

struct WriteCase {
  const char* name;
  std::optional<std::string> before;  // none: no file
  std::string section;
  std::optional<std::string> key;
  std::optional<std::string> text;
  // 1 also when there was nothing to change, such as the removal of a missing key; 0 when the
  // write is refused, and then the file must be as before.
  int32_t result;
  std::optional<std::string> after;  // none: still no file
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class IniStoreWriteTest : public IniStoreTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(IniStoreWriteTest, WritesAsThePlatformDoes) {
  const WriteCase& c = GetParam();
  if (c.before) Put(*c.before);
  EXPECT_EQ(store_.WriteString(c.section, c.key, c.text, path_), c.result);
  EXPECT_EQ(Contents(), c.after);
  EXPECT_TRUE(Leftovers().empty());
}

// Written with bare LFs, blanks around an equals sign and an empty line. A rewrite normalises all
// three, so a file that was left alone can be told from one written again with the same content.
const std::string kSmall = "[A]\nx = 1\n\n; note\n[B]\ny=2\n";

// Names and texts that would read back as something else are refused: a line break would start
// another line, an equals sign would end the key early, and the key "[B]" would be a header. In
// "1\0002" the escape takes three octal digits, so the text is 1, NUL, 2. The last case holds
// U+20AC, which this store cannot keep in 8 bits; it refuses the whole write, as rewriting the
// file would lose that character.
INSTANTIATE_TEST_SUITE_P(
    Table, IniStoreWriteTest,
    ::testing::Values(
        WriteCase{"creates_file", kNone, "S", "k", "v", 1, "[S]\r\nk=v\r\n"},
        WriteCase{"sets_existing_key_keeping_its_case", kSmall, "a", "X", "9", 1,
                  "[A]\r\nx=9\r\n; note\r\n[B]\r\ny=2\r\n"},
        WriteCase{"adds_key_at_end_of_section", kSmall, "A", "z", "3", 1,
                  "[A]\r\nx=1\r\n; note\r\nz=3\r\n[B]\r\ny=2\r\n"},
        WriteCase{"adds_section_at_end", kSmall, "C", "z", "3", 1,
                  "[A]\r\nx=1\r\n; note\r\n[B]\r\ny=2\r\n[C]\r\nz=3\r\n"},
        WriteCase{"nameless_section_goes_first", kSmall, "", "z", "3", 1,
                  "z=3\r\n[A]\r\nx=1\r\n; note\r\n[B]\r\ny=2\r\n"},
        WriteCase{"text_loses_leading_blanks_only", kSmall, "B", "y", " \tv  ", 1,
                  "[A]\r\nx=1\r\n; note\r\n[B]\r\ny=v  \r\n"},
        WriteCase{"same_text_leaves_file_alone", kSmall, "A", "x", "1", 1, kSmall},
        WriteCase{"removes_key", kSmall, "B", "Y", kNone, 1, "[A]\r\nx=1\r\n; note\r\n[B]\r\n"},
        WriteCase{"removing_missing_key_leaves_file_alone", kSmall, "B", "q", kNone, 1, kSmall},
        WriteCase{"removes_section_with_its_comments", kSmall, "a", kNone, kNone, 1,
                  "[B]\r\ny=2\r\n"},
        WriteCase{"section_removal_ignores_text", kSmall, "B", kNone, "text", 1,
                  "[A]\r\nx=1\r\n; note\r\n"},
        WriteCase{"removing_from_missing_file_creates_nothing", kNone, "S", "k", kNone, 1,
                  kNone},
        WriteCase{"refuses_line_break_in_text", kSmall, "A", "x", "1\r\ny=2", 0, kSmall},
        WriteCase{"refuses_line_break_in_section", kSmall, "A\n[B", "x", "1", 0, kSmall},
        WriteCase{"refuses_nul_in_text", kSmall, "A", "x", "1\0002"s, 0, kSmall},
        WriteCase{"refuses_equals_in_key", kSmall, "A", "k=v", "1", 0, kSmall},
        WriteCase{"refuses_key_that_reads_as_header", kSmall, "A", "[B]", "1", 0, kSmall},
        WriteCase{"keeps_utf16", "\xFF\xFE[\0S\0]\0"s, "S", "k", "\xE9", 1,
                  "\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0\xE9\0\r\0\n\0"s},
        WriteCase{"refuses_utf16_it_cannot_hold", "\xFF\xFEk\0=\0\xAC\x20"s, "", "k", "v", 0,
                  "\xFF\xFEk\0=\0\xAC\x20"s}),
    [](const ::testing::TestParamInfo<WriteCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(IniStoreTest, ReadsComeFromTheParsedFileUntilItChanges) {
  Put("[S]\r\nk=1\r\n");
  EXPECT_EQ(Get("S", "k", "", 255), std::make_pair(1u, "1"s));
  // Both lists hold one name of one letter and its NUL, hence 2.
  EXPECT_EQ(Get("S", kNone, "", 255).first, 2u);
  EXPECT_EQ(Get(kNone, kNone, "", 255).first, 2u);
  EXPECT_EQ(files_.Reads(), 1);  // one read of the file for all three

  // Changed between two reads, at the same size: the next read sees the change.
  Put("[S]\r\nk=2\r\n");
  // The new content has the same length as the old, so a store that compared sizes alone would
  // still answer 1.
  EXPECT_EQ(Get("S", "k", "", 255), std::make_pair(1u, "2"s));
  EXPECT_EQ(files_.Reads(), 2);

  // Removed, then written by the store itself.
  files_.Remove(path_);
  // A file that has disappeared must not be answered from what was parsed before.
  EXPECT_EQ(Get("S", "k", "gone", 255), std::make_pair(4u, "gone"s));
  EXPECT_EQ(store_.WriteString("S", "k", "3", path_), 1);
  // The store's own write has to show in the next read, like a change from outside.
  EXPECT_EQ(Get("S", "k", "", 255), std::make_pair(1u, "3"s));
}

}  // namespace
}  // namespace kelvane

namespace kelvane {
namespace {

// Notepad's UTF-16, with its byte-order mark, of `text` (ASCII and a few characters beyond).
std::string Utf16(const std::u16string& text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  // Goes by 16-bit units, not characters: U+1D11E is a surrogate pair, whose two units keep their
  // order in both forms while the bytes inside each are swapped. U+20AC becomes AC 20 in
  // little-endian and 20 AC in big-endian.
  for (char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

TEST(IniStoreUtf16Test, AUtf16FileReadsAsTheTextItHoldsOrAsThe8BitFunctionsGiveIt) {
  // "€", "Режим", "é" and a character beyond the 16-bit range, U+1D11E.
  const std::u16string text = u"[S]\r\nLabel=\u20AC \u0420\u0435\u0436\u0438\u043C\r\n"
                              u"Name=caf\u00E9 \U0001D11E\r\n";
  struct Case {
    bool bigEndian;
    Utf16Text utf16;
    std::string label, name;
  };
  // In 8 bits, each unit that does not fit gives one question mark: five for the Cyrillic word,
  // and two for U+1D11E, which takes two units. As UTF-8, both byte orders give the same text.
  const Case cases[] = {
      {false, Utf16Text::kUtf8, "\u20AC \u0420\u0435\u0436\u0438\u043C", "caf\u00E9 \U0001D11E"},
      {true, Utf16Text::kUtf8, "\u20AC \u0420\u0435\u0436\u0438\u043C", "caf\u00E9 \U0001D11E"},
      {false, Utf16Text::kEightBit, "? ?????", "caf\xE9 ??"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem files;
    files.Put("car.ini", Utf16(text, c.bigEndian));
    IniFileStore store(files, c.utf16);
    std::string value;
    store.GetString("S", "Label", "", &value, 255, "car.ini");
    EXPECT_EQ(value, c.label) << c.bigEndian;
    store.GetString("S", "Name", "", &value, 255, "car.ini");
    EXPECT_EQ(value, c.name) << c.bigEndian;
  }
}

TEST(IniStoreUtf16Test, AWriteToAUtf16FileHeldAsUtf8KeepsEveryCharacter) {
  MemoryFileSystem files;
  const std::string before = Utf16(u"[S]\r\nLabel=\u20AC \U0001D11E\r\n", false);
  files.Put("car.ini", before);
  IniFileStore store(files, Utf16Text::kUtf8);
  // The new text comes in as UTF-8 and must be stored as UTF-16 like the rest of the file, with
  // the pair for U+1D11E unharmed by the rewrite.
  EXPECT_EQ(store.WriteString("S", "Mode", "\u0420\u0435\u0436\u0438\u043C", "car.ini"), 1);
  EXPECT_EQ(files.ReadFile("car.ini"),
            Utf16(u"[S]\r\nLabel=\u20AC \U0001D11E\r\nMode=\u0420\u0435\u0436\u0438\u043C\r\n",
                  false));
  // A Latin-1 byte is no UTF-8: written, it would read back as another text.
  const std::string written = *files.ReadFile("car.ini");
  // In UTF-8 the byte E9 opens a sequence of three, and here nothing follows it, so the write is
  // refused.
  EXPECT_EQ(store.WriteString("S", "Mode", "caf\xE9", "car.ini"), 0);
  EXPECT_EQ(files.ReadFile("car.ini"), written);
}

}  // namespace
}  // namespace kelvane
