// The INI file store over small files in a temporary folder: reads, lists, truncation,
// writes and the atomic replacement of the file.
#include "config/ini_store.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kelvane {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr auto kNone = std::nullopt;

class IniStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ini_store_test.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    path_ = (folder_ / "KELVANE.INI").string();
  }
  void TearDown() override { fs::remove_all(folder_); }

  void Put(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }

  std::optional<std::string> Contents() const {
    std::ifstream in(path_, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  // What the seam hands back for one read: the count and the buffer up to it.
  std::pair<uint32_t, std::string> Get(std::optional<std::string> section,
                                       std::optional<std::string> key,
                                       const std::string& defaultText, uint32_t size) {
    std::string buffer = "stale";
    uint32_t count = store_.GetString(section, key, defaultText, &buffer, size, path_);
    return {count, buffer};
  }

  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      if (entry.path().filename() != "KELVANE.INI") names.push_back(entry.path().string());
    }
    return names;
  }

  fs::path folder_;
  std::string path_;
  IniFileStore store_;
};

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
  uint32_t size;
  uint32_t count;
  std::string text;
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class IniStoreReadTest : public IniStoreTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IniStoreReadTest, ReadsAsThePlatformDoes) {
  Put(kSample);
  const ReadCase& c = GetParam();
  auto [count, text] = Get(c.section, c.key, c.defaultText, c.size);
  EXPECT_EQ(count, c.count);
  EXPECT_EQ(text, c.text);
}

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
  EXPECT_EQ(Get(kNone, kNone, "-1", 8192), std::make_pair(0u, ""s));
}

TEST_F(IniStoreTest, ALongValueIsCutTo254Characters) {
  std::string value(300, 'v');
  Put("[S]\nk=" + value + "\n");
  EXPECT_EQ(Get("S", "k", "", 255), std::make_pair(254u, value.substr(0, 254)));
}

TEST_F(IniStoreTest, LineEndingsByteOrderMarkAndNulBytes) {
  Put("\xEF\xBB\xBF" "a=0\r[S]\ra=1\nb=2\x00junk\r\n[T]\n"s);
  EXPECT_EQ(Get("", "a", "", 255), std::make_pair(1u, "0"s));
  EXPECT_EQ(Get("S", "a", "", 255), std::make_pair(1u, "1"s));
  EXPECT_EQ(Get("S", "b", "", 255), std::make_pair(1u, "2"s));
  EXPECT_EQ(Get(kNone, kNone, "", 8192), std::make_pair(4u, "S\0T\0"s));
}

TEST_F(IniStoreTest, UnicodeFilesReadOneCharacterPerByte) {
  Put("\xFE\xFF\0[\0S\0]\0\n\0k\0=\0\xE9\x4E\x2D"s);  // big-endian: k = e-acute, U+4E2D
  EXPECT_EQ(Get("S", "k", "", 255), std::make_pair(2u, "\xE9?"s));
}

TEST_F(IniStoreTest, GetStringIntoWritesExactlyThePlatformsBytes) {
  Put(kSample);
  // The list and its closing NUL, and nothing past them.
  std::vector<char> buffer(64, '#');
  uint32_t count = store_.GetStringInto("IBusIdsDefine", kNone, "", buffer.data(), 20, path_);
  EXPECT_EQ(count, 14u);
  EXPECT_EQ(std::string(buffer.data(), 16), "VolUp\0VolDown\0\0#"s);
  // A cut list ends with one NUL at size - 2; the last byte stays untouched.
  std::fill(buffer.begin(), buffer.end(), '#');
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

const std::string kSmall = "[A]\nx = 1\n\n; note\n[B]\ny=2\n";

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

TEST_F(IniStoreTest, AWriteThatFailsMidwayLeavesTheOldFileWhole) {
  Put(kSmall);
  IniFileStore failing([](int fd, std::string_view bytes) {
    // Half of the new file reaches the disk, then the disk is full.
    ssize_t put = ::write(fd, bytes.data(), bytes.size() / 2);
    (void)put;
    return false;
  });
  EXPECT_EQ(failing.WriteString("A", "x", "2", path_), 0);
  EXPECT_EQ(Contents(), kSmall);
  EXPECT_TRUE(Leftovers().empty());
  // The same store can write once the writer succeeds.
  EXPECT_EQ(store_.WriteString("A", "x", "2", path_), 1);
  EXPECT_EQ(Get("A", "x", "", 255), std::make_pair(1u, "2"s));
}

// A process killed in the middle of writing the new file (a crash, a power cut) leaves the
// old file whole, and the next write is not hindered by what the dead one left behind.
TEST_F(IniStoreTest, AProcessKilledWhileWritingLeavesTheOldFileWhole) {
  std::string old = "[Pad]\r\n";
  for (int i = 0; i < 2000; ++i) old += "key" + std::to_string(i) + "=some value\r\n";
  Put(old);

  int halfway[2], never[2];
  ASSERT_EQ(::pipe(halfway), 0);
  ASSERT_EQ(::pipe(never), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    IniFileStore stalling([&](int fd, std::string_view bytes) {
      bool ok = ::write(fd, bytes.data(), bytes.size() / 2) > 0 &&
                ::write(halfway[1], "h", 1) == 1;
      char c;
      ssize_t got = ::read(never[0], &c, 1);  // waits here until killed
      return ok && got > 0;
    });
    stalling.WriteString("Pad", "key7", "changed", path_);
    ::_exit(0);
  }
  ::close(halfway[1]);
  char c = 0;
  ASSERT_EQ(::read(halfway[0], &c, 1), 1) << "the writing process ended before writing";
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(halfway[0]);
  ::close(never[0]);
  ::close(never[1]);
  ASSERT_TRUE(WIFSIGNALED(status));

  EXPECT_EQ(Contents(), old);
  EXPECT_EQ(store_.WriteString("Pad", "key7", "changed", path_), 1);
  EXPECT_EQ(Get("Pad", "key7", "", 255), std::make_pair(7u, "changed"s));
}

TEST_F(IniStoreTest, AReplacedFileKeepsItsModeAndItsLink) {
  Put(kSmall);
  ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
  std::string link = (folder_ / "link.ini").string();
  ASSERT_EQ(::symlink(path_.c_str(), link.c_str()), 0);

  EXPECT_EQ(store_.WriteString("A", "x", "5", link), 1);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Get("A", "x", "", 255), std::make_pair(1u, "5"s));
  struct stat info;
  ASSERT_EQ(::stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(IniStoreTest, WritesThatCannotReachAFileFail) {
  EXPECT_EQ(store_.WriteString("S", "k", "v", (folder_ / "no" / "x.ini").string()), 0);
  EXPECT_FALSE(fs::exists(folder_ / "no"));
  fs::create_directory(folder_ / "dir.ini");
  EXPECT_EQ(store_.WriteString("S", "k", "v", (folder_ / "dir.ini").string()), 0);
  EXPECT_TRUE(fs::is_directory(folder_ / "dir.ini"));
}

}  // namespace
}  // namespace kelvane
