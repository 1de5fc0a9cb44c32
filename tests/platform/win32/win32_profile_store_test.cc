// The store over the real private-profile functions (Wine's, under Wine), and the same reads
// through the portable INI store over the same files.
#include "platform/win32/win32_profile_store.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "config/ini_store.h"
#include "config/inifile.h"
#include "platform/file_system.h"
#include "platform/win32/windows_api.h"

namespace kelvane {
namespace {

// Plain whole-file reads for the portable store; writes are not compared here.
class PlainFiles final : public FileSystem {
 public:
  std::optional<std::string> ReadFile(const std::string& path) override {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::optional<FileStamp> Stamp(const std::string& path) override {
    // No stamp to trust: every read reads the file, which a new stamp each time makes so.
    if (!Exists(path)) return std::nullopt;
    // The counter makes each stamp differ from the one before, even for an unchanged file.
    return FileStamp{0, ++reads_, 0};
  }
  bool Exists(const std::string& path) override {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  // Refuses, so a write through this store cannot pass for a successful one.
  bool ReplaceFile(const std::string&, std::string_view) override { return false; }
  std::unique_ptr<OutputFile> CreateForWriting(const std::string&, std::string*) override {
    return nullptr;
  }
  bool SameFile(const std::string&, const std::string&) override { return false; }

 private:
  int64_t reads_ = 0;
};

class Win32ProfileStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Test name and process id keep tests and parallel runs out of each other's files. The path is
    // a full one because the profile functions look for a bare file name in the Windows folder.
    path_ = std::string(folder) + "kelvane_" + info->name() + "_" +
            std::to_string(GetCurrentProcessId()) + ".ini";
    // Removes what an aborted run may have left; the missing-file test depends on there being no
    // file at the start.
    DeleteFileA(path_.c_str());
  }
  void TearDown() override { DeleteFileA(path_.c_str()); }

  // Binary mode keeps each \r\n as written; text mode on Windows would turn it into \r\r\n.
  void Write(const std::string& text) {
    std::ofstream out(path_, std::ios::binary);
    out << text;
  }
  std::string Content() {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Reads from whichever store is passed, always from this test's file, so the same call serves
  // the Windows store and the portable one. An absent section or key asks for a list of names
  // instead of a value.
  std::string Get(ProfileStore& store, const std::optional<std::string>& section,
                  const std::optional<std::string>& key, const std::string& fallback, uint32_t size,
                  uint32_t* count = nullptr) {
    std::string buffer;
    uint32_t n = store.GetString(section, key, fallback, &buffer, size, path_);
    if (count) *count = n;
    return buffer;
  }

  std::string path_;
  Win32ProfileStore store_;
};

// An empty value counts as present and gives "", not the default. Blanks around both the key and
// the value are dropped.
TEST_F(Win32ProfileStoreTest, AValueItsDefaultAndAnEmptyValue) {
  Write("[Settings]\r\nComPort=3\r\nEmpty=\r\n; comment\r\n  Spaced  =  text  \r\n");
  uint32_t count = 0;
  EXPECT_EQ(Get(store_, "Settings", "ComPort", "-1", 255, &count), "3");
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(Get(store_, "settings", "COMPORT", "-1", 255), "3");  // names without case
  EXPECT_EQ(Get(store_, "Settings", "Missing", "-1", 255), "-1");
  EXPECT_EQ(Get(store_, "Nowhere", "ComPort", "-1", 255), "-1");
  EXPECT_EQ(Get(store_, "Settings", "Empty", "-1", 255), "");
  EXPECT_EQ(Get(store_, "Settings", "Spaced", "", 255), "text");
}

TEST_F(Win32ProfileStoreTest, AMissingFileGivesTheDefault) {
  // Starts at a value that no read here returns, so the check proves that the count was set. The
  // default "-1" counts as 2 characters.
  uint32_t count = 9;
  EXPECT_EQ(Get(store_, "Settings", "ComPort", "-1", 255, &count), "-1");
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(Get(store_, "Settings", std::nullopt, "", 8192, &count), "");
  EXPECT_EQ(count, 0u);
}

TEST_F(Win32ProfileStoreTest, ALongValueIsCutToTheBuffer) {
  Write("[S]\r\nLong=" + std::string(300, 'x') + "\r\n");
  uint32_t count = 0;
  // The size includes the closing NUL, so 255 leaves 254 of the 300 characters, and the count
  // leaves the NUL out.
  EXPECT_EQ(Get(store_, "S", "Long", "", 255, &count), std::string(254, 'x'));
  EXPECT_EQ(count, 254u);
}

TEST_F(Win32ProfileStoreTest, KeyAndSectionListsEndEachNameWithANul) {
  Write("[IBusIdsDefine]\r\nNext=10\r\nPrev=12\r\nIdle=1\r\n[ID:Next]\r\nParse=True\r\n");
  uint32_t count = 0;
  // The length is given because the names have NULs between them, where a plain literal would
  // stop. Three names of 4 characters with a NUL each make 15; the extra NUL that ends the whole
  // list is not counted.
  EXPECT_EQ(Get(store_, "ibusidsdefine", std::nullopt, "", 8192, &count),
            std::string("Next\0Prev\0Idle\0", 15));
  EXPECT_EQ(count, 15u);
  // With no section the section names are listed: 13 + 1 and 7 + 1 make 22.
  EXPECT_EQ(Get(store_, std::nullopt, std::nullopt, "", 8192, &count),
            std::string("IBusIdsDefine\0ID:Next\0", 22));
  EXPECT_EQ(count, 22u);
}

TEST_F(Win32ProfileStoreTest, TheIniReaderEnumeratesThroughTheStore) {
  Write("[S]\r\na=1\r\nb=2\r\nc=3\r\n");
  cInifile ini(store_);
  ini.SetPath(path_);
  // Lower case on purpose: the file has [S], and the section must still be found.
  ini.SetSection("s");
  std::vector<std::string> keys;
  int32_t count = 0;
  ini.EnumerateCurrentSection(keys, count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c"}));
}

// The file is read directly after a write, so a value held back in a cache would fail. An absent
// value removes the key, and an absent key removes the whole section.
TEST_F(Win32ProfileStoreTest, WritesSetRemoveAndReachTheFileAtOnce) {
  EXPECT_EQ(store_.WriteString("Settings", std::string("ComPort"), std::string("4"), path_), 1);
  EXPECT_NE(Content().find("ComPort=4"), std::string::npos) << Content();
  EXPECT_EQ(Get(store_, "Settings", "ComPort", "", 255), "4");
  EXPECT_EQ(store_.WriteString("Settings", std::string("ComPort"), std::nullopt, path_), 1);
  EXPECT_EQ(Get(store_, "Settings", "ComPort", "gone", 255), "gone");
  EXPECT_EQ(store_.WriteString("Other", std::string("k"), std::string("v"), path_), 1);
  EXPECT_EQ(store_.WriteString("Other", std::nullopt, std::nullopt, path_), 1);
  EXPECT_EQ(Content().find("[Other]"), std::string::npos) << Content();
}

// Neither store's result is written down here; they are only compared with each other, in text and
// count. The reads include an empty value, padding, a commented-out key, names in other case and
// both kinds of list. The sizes 4 and 3 are too small on purpose, so that cutting a value and
// cutting a list must agree as well.
TEST_F(Win32ProfileStoreTest, ThePortableStoreReadsTheSameFilesTheSameWay) {
  Write(
      "[Settings]\r\nComPort=3\r\nEmpty=\r\n[IBusIdsDefine]\r\nA=1\r\nb=2\r\n"
      "[ID:A]\r\nLabel=  padded  \r\nMsgTemplate=50 04 68\r\n;Parse=True\r\n");
  PlainFiles files;
  IniFileStore portable(files);
  const struct {
    std::optional<std::string> section;
    std::optional<std::string> key;
    uint32_t size;
  } reads[] = {
      {"Settings", "ComPort", 255},       {"Settings", "Empty", 255},
      {"SETTINGS", "none", 255},          {"IBusIdsDefine", std::nullopt, 8192},
      {std::nullopt, std::nullopt, 8192}, {"ID:A", "Label", 255},
      {"ID:A", "MsgTemplate", 255},       {"ID:A", "Parse", 255},
      {"ID:A", "MsgTemplate", 4},         {"IBusIdsDefine", std::nullopt, 3},
  };
  for (const auto& r : reads) {
    uint32_t real = 0;
    uint32_t ours = 0;
    EXPECT_EQ(Get(store_, r.section, r.key, "dflt", r.size, &real),
              Get(portable, r.section, r.key, "dflt", r.size, &ours))
        << r.section.value_or("(none)") << "/" << r.key.value_or("(none)") << " " << r.size;
    EXPECT_EQ(real, ours) << r.section.value_or("(none)") << "/" << r.key.value_or("(none)");
  }
}

}  // namespace
}  // namespace kelvane
