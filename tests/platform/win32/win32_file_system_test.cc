// Whole files on Windows (Wine's file functions, under Wine): the suite every file system
// passes, what only Windows files have, and the portable INI store over them, read back by
// the real private-profile function.
#include "platform/win32/win32_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "config/ini_store.h"
#include "platform/contract/file_system_contract.h"
#include "platform/win32/windows_api.h"

namespace kelvane {
namespace {

// A folder of its own in the temporary folder, for the suite every file system passes.
class Win32Folder : public FileSystemFolder {
 public:
  // The folder name joins the running test's name and the process id, so tests and test programs
  // running at the same time do not share a folder. GetTempPathA ends its path with a backslash,
  // which is why none is added here.
  Win32Folder() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    folder_ = std::string(temp) + "kelvane_fs_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
              std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder_.c_str(), nullptr);
  }
  // RemoveDirectoryA takes only an empty folder, so the entries go first. This goes one level
  // deep: a subfolder must itself be empty to be removed.
  ~Win32Folder() override {
    for (const std::string& name : Names()) {
      const std::string full = folder_ + "\\" + name;
      // DeleteFileA refuses a read-only file, and AReadOnlyFileIsNotReplaced leaves one behind.
      // Setting the attributes to normal does not clear the directory bit, so the test below still
      // tells folders from files.
      SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (GetFileAttributesA(full.c_str()) & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveDirectoryA(full.c_str());
      } else {
        DeleteFileA(full.c_str());
      }
    }
    RemoveDirectoryA(folder_.c_str());
  }

  // The choice is made at each call: a reference taken before FailWritesHalfway keeps to the file
  // system it was taken from. Both work on the same folder.
  FileSystem& files() override {
    if (failing_) return halfway_;
    return files_;
  }
  void FailWritesHalfway(bool fail) override { failing_ = fail; }
  std::string Folder() const override { return folder_; }
  char Separator() const override { return '\\'; }
  void Put(const std::string& path, const std::string& bytes) override {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD put = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(file);
  }
  // Writes a sibling file and renames it over the path, so the path then names another file
  // instead of the old one with new contents. Without MOVEFILE_REPLACE_EXISTING the move would
  // fail where the path already exists.
  void ReplaceFromOutside(const std::string& path, const std::string& bytes) override {
    const std::string other = path + ".new";
    Put(other, bytes);
    MoveFileExA(other.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  void MakeFolder(const std::string& path) override { CreateDirectoryA(path.c_str(), nullptr); }
  // Sorted because the search order depends on the disk's file system. "." and ".." are left out,
  // or the destructor would take them for entries to delete. A folder that cannot be searched
  // gives an empty list.
  std::vector<std::string> Names() const override {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder_ + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      const std::string name = found.cFileName;
      if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string NoFolderError() const override { return "Path not found (3)"; }

 private:
  std::string folder_;
  Win32FileSystem files_;
  // Really writes the first half, rounded down (5 bytes leave 2 in the file), and then reports
  // failure, so the suite meets a partly written file and not just an error result.
  Win32FileSystem halfway_{[](void* file, std::string_view bytes) {
    DWORD put = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size() / 2), &put, nullptr);
    return false;  // the disk filled up halfway
  }};
  bool failing_ = false;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, FileSystemContract, Win32Folder);

// What only Windows files have: attributes, read-only files, the reasons in Windows words,
// names without case, and the real profile function reading what the store wrote.
class Win32FileSystemTest : public ::testing::Test {
 protected:
  void Put(const std::string& bytes) { folder_.Put(path_, bytes); }

  // The order of these members matters: dir_ and path_ are initialised from folder_, which is also
  // destroyed last and then deletes what the test left.
  Win32Folder folder_;
  const std::string dir_ = folder_.Folder();
  const std::string path_ = dir_ + "\\KELVANE.INI";
  Win32FileSystem files_;
};

TEST_F(Win32FileSystemTest, TheReplacedFileKeepsItsAttributes) {
  Put("old");
  SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  ASSERT_TRUE(files_.ReplaceFile(path_, "new"));
  EXPECT_EQ(files_.ReadFile(path_), "new");
  // Only the hidden bit is checked. Windows sets the archive bit itself when a file is written, so
  // finding it would prove nothing.
  EXPECT_TRUE(GetFileAttributesA(path_.c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(Win32FileSystemTest, AReadOnlyFileIsNotReplaced) {
  Put("keep");
  SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(files_.ReplaceFile(path_, "lost"));
  // Read-only still allows reading, so this shows that the refused replacement left the old bytes
  // whole.
  EXPECT_EQ(files_.ReadFile(path_), "keep");
}

TEST_F(Win32FileSystemTest, WhyAFileCannotBeReadIsSaidInWindowsWords) {
  Put("[S]\r\n");
  struct Case {
    // Despite its name, this is compared with the end of the message: for "File not found (2)" the
    // last 18 characters must match, and what stands before them is free.
    std::string path;
    std::string problemStart;  // empty: readable
  };
  const Case cases[] = {
      {path_, ""},
      {dir_ + "\\missing.ini", "File not found (2)"},
      {dir_ + "\\no such folder\\x.ini", "Path not found (3)"},
      {dir_, "it is a folder, not a regular file"},
      {"NUL", "it is a device, not a regular file"},
  };
  for (const Case& c : cases) {
    const std::string problem = Win32FileSystem::ReadProblem(c.path);
    EXPECT_EQ(problem.empty(), c.problemStart.empty()) << c.path << ": " << problem;
    if (!c.problemStart.empty()) {
      EXPECT_EQ(problem.substr(problem.size() - c.problemStart.size()), c.problemStart)
          << c.path;
    }
    // ReadFile and ReadProblem have to agree: there are contents exactly where no problem is
    // reported.
    EXPECT_EQ(files_.ReadFile(c.path).has_value(), c.problemStart.empty()) << c.path;
  }
}

// Names that differ in case or go through "." are still one file.
TEST_F(Win32FileSystemTest, OneFileIsTheSameByANameInOtherCase) {
  Put("50 04 68 3B 01 CK\n");
  // The two paths differ as text, in case and in the extra "." step, so comparing strings would
  // call them two files.
  EXPECT_TRUE(files_.SameFile(path_, dir_ + "\\.\\kelvane.ini"));
}

TEST_F(Win32FileSystemTest, WritesOfThePortableStoreReadBackThroughTheRealProfileFunction) {
  IniFileStore store(files_);
  ASSERT_EQ(store.WriteString("Settings", std::string("ComPort"), std::string("3"), path_), 1);
  ASSERT_EQ(store.WriteString("Settings", std::string("LogMode"), std::string("True"), path_), 1);
  ASSERT_EQ(
      store.WriteString("ID:Next", std::string("MsgTemplate"), std::string("5004683B0106"), path_),
      1);
  char buffer[255];
  // Section and key are asked for in lower case though written as "Settings" and "ComPort", as
  // profile lookups ignore case. The default "-1" would show up if the entry were not found.
  DWORD count =
      GetPrivateProfileStringA("settings", "comport", "-1", buffer, sizeof buffer, path_.c_str());
  EXPECT_EQ(std::string(buffer, count), "3");
  count =
      GetPrivateProfileStringA("ID:Next", "MsgTemplate", "", buffer, sizeof buffer, path_.c_str());
  EXPECT_EQ(std::string(buffer, count), "5004683B0106");
  // A null key asks for the names of all keys in the section, each ended by a null character. The
  // count is 16, 8 for "ComPort" and 8 for "LogMode" with their nulls, and leaves out the final
  // extra null. Both strings are built with a length so that the inner nulls are compared too.
  count = GetPrivateProfileStringA("Settings", nullptr, "", buffer, sizeof buffer, path_.c_str());
  EXPECT_EQ(std::string(buffer, count), std::string("ComPort\0LogMode\0", 16));
}

}  // namespace
}  // namespace kelvane
