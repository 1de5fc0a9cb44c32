// Whole files on Windows (Wine's file functions, under Wine), and the portable INI store
// over them, read back by the real private-profile function.
#include "platform/win32/win32_file_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/ini_store.h"
#include "platform/win32/windows_api.h"

namespace kelvane {
namespace {

class Win32FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    folder_ = std::string(temp) + "kelvane_fs_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
              std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder_.c_str(), nullptr);
    path_ = folder_ + "\\KELVANE.INI";
  }
  void TearDown() override {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder_ + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        std::string full = folder_ + "\\" + name;
        SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          RemoveDirectoryA(full.c_str());
        } else {
          DeleteFileA(full.c_str());
        }
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
    RemoveDirectoryA(folder_.c_str());
  }
  void Put(const std::string& bytes) {
    HANDLE file = CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD put = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(file);
  }
  // The names in the folder, sorted by the file system's enumeration.
  int FilesInFolder() {
    int count = 0;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder_ + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    do {
      std::string name = found.cFileName;
      if (name != "." && name != "..") ++count;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return count;
  }

  std::string folder_;
  std::string path_;
  Win32FileSystem files_;
};

TEST_F(Win32FileSystemTest, AWholeFileIsReadAsItsBytes) {
  const std::string bytes("[S]\r\nA=1\r\n\0\xff\n", 13);
  Put(bytes);
  EXPECT_EQ(files_.ReadFile(path_), bytes);
  EXPECT_EQ(files_.ReadFile(folder_ + "\\missing.ini"), std::nullopt);
  EXPECT_EQ(files_.ReadFile(folder_), std::nullopt);  // a folder is not a file
  EXPECT_TRUE(files_.Exists(path_));
  EXPECT_TRUE(files_.Exists(folder_));
  EXPECT_FALSE(files_.Exists(folder_ + "\\missing.ini"));
}

TEST_F(Win32FileSystemTest, AReplacementCreatesOrReplacesTheFileAndLeavesNothingBeside) {
  ASSERT_TRUE(files_.ReplaceFile(path_, "first"));
  EXPECT_EQ(files_.ReadFile(path_), "first");
  ASSERT_TRUE(files_.ReplaceFile(path_, std::string(100000, 'x')));
  EXPECT_EQ(files_.ReadFile(path_), std::string(100000, 'x'));
  ASSERT_TRUE(files_.ReplaceFile(path_, ""));
  EXPECT_EQ(files_.ReadFile(path_), "");
  EXPECT_EQ(FilesInFolder(), 1);
}

TEST_F(Win32FileSystemTest, TheReplacedFileKeepsItsAttributes) {
  Put("old");
  SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  ASSERT_TRUE(files_.ReplaceFile(path_, "new"));
  EXPECT_EQ(files_.ReadFile(path_), "new");
  EXPECT_TRUE(GetFileAttributesA(path_.c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(Win32FileSystemTest, AFailedWriteLeavesTheOldContentWhole) {
  Put("old content");
  Win32FileSystem failing([](void* file, std::string_view bytes) {
    DWORD put = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size() / 2), &put, nullptr);
    return false;  // the disk filled up halfway
  });
  EXPECT_FALSE(failing.ReplaceFile(path_, "new content that never lands"));
  EXPECT_EQ(files_.ReadFile(path_), "old content");
  EXPECT_EQ(FilesInFolder(), 1);
}

TEST_F(Win32FileSystemTest, AReadOnlyFileOrAFolderIsNotReplaced) {
  Put("keep");
  SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(files_.ReplaceFile(path_, "lost"));
  EXPECT_EQ(files_.ReadFile(path_), "keep");
  EXPECT_FALSE(files_.ReplaceFile(folder_, "lost"));
  EXPECT_FALSE(files_.ReplaceFile(folder_ + "\\no such folder\\x.ini", "lost"));
}

TEST_F(Win32FileSystemTest, WhyAFileCannotBeReadIsSaidInWindowsWords) {
  Put("[S]\r\n");
  struct Case {
    std::string path;
    std::string problemStart;  // empty: readable
  };
  const Case cases[] = {
      {path_, ""},
      {folder_ + "\\missing.ini", "File not found (2)"},
      {folder_ + "\\no such folder\\x.ini", "Path not found (3)"},
      {folder_, "it is a folder, not a regular file"},
      {"NUL", "it is a device, not a regular file"},
  };
  for (const Case& c : cases) {
    const std::string problem = Win32FileSystem::ReadProblem(c.path);
    EXPECT_EQ(problem.empty(), c.problemStart.empty()) << c.path << ": " << problem;
    if (!c.problemStart.empty()) {
      EXPECT_EQ(problem.substr(problem.size() - c.problemStart.size()), c.problemStart)
          << c.path;
    }
    EXPECT_EQ(files_.ReadFile(c.path).has_value(), c.problemStart.empty()) << c.path;
  }
}

TEST_F(Win32FileSystemTest, AWrittenFileIsNewAndOneFileIsTheSameByAnyName) {
  Put("an earlier recording");
  std::string error;
  std::unique_ptr<OutputFile> out = files_.CreateForWriting(path_, &error);
  ASSERT_NE(out, nullptr) << error;
  EXPECT_EQ(files_.ReadFile(path_), "");
  EXPECT_TRUE(out->Write("50 04 68 3B 01 CK\n", &error)) << error;
  EXPECT_TRUE(out->Sync(&error)) << error;
  EXPECT_EQ(files_.ReadFile(path_), "50 04 68 3B 01 CK\n");
  out.reset();
  EXPECT_TRUE(files_.SameFile(path_, folder_ + "\\.\\kelvane.ini"));
  Put("x");
  const std::string other = folder_ + "\\other.ini";
  EXPECT_TRUE(CopyFileA(path_.c_str(), other.c_str(), FALSE));
  EXPECT_FALSE(files_.SameFile(path_, other));
  EXPECT_FALSE(files_.SameFile(path_, folder_ + "\\missing.ini"));
  EXPECT_EQ(files_.CreateForWriting(folder_ + "\\no such folder\\x.bus", &error), nullptr);
  EXPECT_EQ(error.substr(0, 14), "Path not found") << error;
}

TEST_F(Win32FileSystemTest, WritesOfThePortableStoreReadBackThroughTheRealProfileFunction) {
  IniFileStore store(files_);
  ASSERT_EQ(store.WriteString("Settings", std::string("ComPort"), std::string("3"), path_), 1);
  ASSERT_EQ(store.WriteString("Settings", std::string("LogMode"), std::string("True"), path_), 1);
  ASSERT_EQ(
      store.WriteString("ID:Next", std::string("MsgTemplate"), std::string("5004683B0106"), path_),
      1);
  char buffer[255];
  DWORD count =
      GetPrivateProfileStringA("settings", "comport", "-1", buffer, sizeof buffer, path_.c_str());
  EXPECT_EQ(std::string(buffer, count), "3");
  count =
      GetPrivateProfileStringA("ID:Next", "MsgTemplate", "", buffer, sizeof buffer, path_.c_str());
  EXPECT_EQ(std::string(buffer, count), "5004683B0106");
  count = GetPrivateProfileStringA("Settings", nullptr, "", buffer, sizeof buffer, path_.c_str());
  EXPECT_EQ(std::string(buffer, count), std::string("ComPort\0LogMode\0", 16));
}

}  // namespace
}  // namespace kelvane
