// What every file system does for the INI store and the monitor's recording, whatever the
// platform: one suite run on each implementation (the files in memory, a POSIX disk, Windows
// files). A platform supplies a subject: an empty folder of its own, its way to name a file
// in it, and its own means (not the seam's) to put files there and list them. Each
// platform's test file instantiates the suite with its subject:
//   INSTANTIATE_TYPED_TEST_SUITE_P(Posix, FileSystemContract, PosixFolder);
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/ini_store.h"
#include "platform/file_system.h"
#include "support/store_reads.h"

namespace kelvane {

// An empty folder on the file system under test. Made once a test, removed with it.
class FileSystemFolder {
 public:
  virtual ~FileSystemFolder() = default;
  // The seam under test; while writes fail (FailWritesHalfway), one whose replacements fail
  // as on a disk that fills up (on a real disk, after half the new bytes are down).
  virtual FileSystem& files() = 0;
  virtual void FailWritesHalfway(bool fail) = 0;
  // The folder, and what parts a path on this system.
  virtual std::string Folder() const = 0;
  virtual char Separator() const = 0;
  // Sets a file's content as an editor would, in place.
  virtual void Put(const std::string& path, const std::string& bytes) = 0;
  // Puts a new file in the place of `path`, as a program that writes beside and renames.
  virtual void ReplaceFromOutside(const std::string& path, const std::string& bytes) = 0;
  virtual void MakeFolder(const std::string& path) = 0;
  // The names of what the folder holds, sorted.
  virtual std::vector<std::string> Names() const = 0;
  // The system's reason when a file is made in a folder that is not there.
  virtual std::string NoFolderError() const = 0;
};

template <typename Subject>
class FileSystemContract : public ::testing::Test {
 protected:
  FileSystem& files() { return folder_.files(); }
  // The path of `name` in the folder, or in its sub-folder `sub`.
  std::string PathOf(const std::string& name) const {
    return folder_.Folder() + folder_.Separator() + name;
  }
  std::string PathOf(const std::string& sub, const std::string& name) const {
    return PathOf(sub) + folder_.Separator() + name;
  }

  std::pair<uint32_t, std::string> Get(const std::string& section, const std::string& key) {
    IniFileStore store(files());
    return test::ReadString(store, section, key, "", 255, path_);
  }

  Subject folder_;
  const std::string path_ = PathOf("KELVANE.INI");
  const std::string kSmall = "[A]\nx = 1\n\n; note\n[B]\ny=2\n";
};

TYPED_TEST_SUITE_P(FileSystemContract);

TYPED_TEST_P(FileSystemContract, ReadsWholeFilesAndNothingElse) {
  FileSystem& files = this->files();
  EXPECT_EQ(files.ReadFile(this->path_), std::nullopt);
  EXPECT_FALSE(files.Exists(this->path_));
  const std::string bytes("[S]\r\nA=1\r\n\0\xff\n", 13);
  this->folder_.Put(this->path_, bytes);
  EXPECT_EQ(files.ReadFile(this->path_), bytes);
  EXPECT_TRUE(files.Exists(this->path_));
  // A folder exists but is not a file to read.
  EXPECT_EQ(files.ReadFile(this->folder_.Folder()), std::nullopt);
  EXPECT_TRUE(files.Exists(this->folder_.Folder()));
  EXPECT_FALSE(files.Exists(this->PathOf("missing.ini")));
}

TYPED_TEST_P(FileSystemContract, AReplacementCreatesOrReplacesTheFileAndLeavesNothingBeside) {
  FileSystem& files = this->files();
  const std::string contents[] = {this->kSmall, "[B]\r\n", std::string(100000, 'x'), ""};
  for (const std::string& bytes : contents) {
    ASSERT_TRUE(files.ReplaceFile(this->path_, bytes)) << bytes.size() << " bytes";
    EXPECT_EQ(files.ReadFile(this->path_), bytes);
  }
  EXPECT_EQ(this->folder_.Names(), std::vector<std::string>{"KELVANE.INI"});
}

TYPED_TEST_P(FileSystemContract, AWriteThatFailsMidwayLeavesTheOldFileWhole) {
  this->folder_.Put(this->path_, this->kSmall);
  this->folder_.FailWritesHalfway(true);
  EXPECT_FALSE(this->files().ReplaceFile(this->path_, "new content that never lands"));
  IniFileStore failing(this->files());
  EXPECT_EQ(failing.WriteString("A", "x", "2", this->path_), 0);
  this->folder_.FailWritesHalfway(false);
  EXPECT_EQ(this->files().ReadFile(this->path_), this->kSmall);
  EXPECT_EQ(this->folder_.Names(), std::vector<std::string>{"KELVANE.INI"});
  // The same file takes a write once the disk does.
  IniFileStore store(this->files());
  EXPECT_EQ(store.WriteString("A", "x", "2", this->path_), 1);
  EXPECT_EQ(this->Get("A", "x"), std::make_pair(1u, std::string("2")));
}

TYPED_TEST_P(FileSystemContract, WritesThatCannotReachAFileFailAndChangeNothing) {
  IniFileStore store(this->files());
  EXPECT_FALSE(this->files().ReplaceFile(this->PathOf("no", "x.ini"), "lost"));
  EXPECT_EQ(store.WriteString("S", "k", "v", this->PathOf("no", "x.ini")), 0);
  EXPECT_FALSE(this->files().Exists(this->PathOf("no")));
  const std::string inFolder = this->PathOf("dir.ini");
  this->folder_.MakeFolder(inFolder);
  EXPECT_EQ(store.WriteString("S", "k", "v", inFolder), 0);
  EXPECT_FALSE(this->files().ReplaceFile(inFolder, "lost"));
  EXPECT_FALSE(this->files().ReplaceFile(this->folder_.Folder(), "lost"));
  EXPECT_EQ(this->folder_.Names(), std::vector<std::string>{"dir.ini"});
  EXPECT_TRUE(this->files().Exists(inFolder));
  EXPECT_EQ(this->files().ReadFile(inFolder), std::nullopt) << "still a folder";
}

TYPED_TEST_P(FileSystemContract, AFileChangedBetweenTwoReadsIsReadAgain) {
  this->folder_.Put(this->path_, "[S]\nk=1\n");
  EXPECT_EQ(this->Get("S", "k"), std::make_pair(1u, std::string("1")));
  IniFileStore store(this->files());
  EXPECT_EQ(test::ReadString(store, "S", "k", "", 255, this->path_).second, "1");
  // Another program rewrites it in place, at the same size: the same store reads it again.
  this->folder_.Put(this->path_, "[S]\nk=2\n");
  EXPECT_EQ(test::ReadString(store, "S", "k", "", 255, this->path_).second, "2");
  // Or puts a new file in its place.
  this->folder_.ReplaceFromOutside(this->path_, "[S]\nk=3\n");
  EXPECT_EQ(test::ReadString(store, "S", "k", "", 255, this->path_),
            std::make_pair(1u, std::string("3")));
  const std::optional<FileStamp> stamp = this->files().Stamp(this->path_);
  ASSERT_TRUE(stamp.has_value());
  EXPECT_EQ(stamp->size, 8u);
  EXPECT_EQ(this->files().Stamp(this->folder_.Folder()), std::nullopt);
  EXPECT_EQ(this->files().Stamp(this->PathOf("missing.ini")), std::nullopt);
}

TYPED_TEST_P(FileSystemContract, AWrittenFileIsNewAndIsNotAnotherFile) {
  FileSystem& files = this->files();
  this->folder_.Put(this->path_, "an earlier recording");
  std::string error;
  std::unique_ptr<OutputFile> out = files.CreateForWriting(this->path_, &error);
  ASSERT_NE(out, nullptr) << error;
  EXPECT_EQ(files.ReadFile(this->path_), "");
  EXPECT_TRUE(out->Write("50 04 68 3B 01 CK\n", &error)) << error;
  EXPECT_TRUE(out->Sync(&error)) << error;
  EXPECT_EQ(files.ReadFile(this->path_), "50 04 68 3B 01 CK\n");
  out.reset();

  const std::string copy = this->PathOf("copy.ini");
  this->folder_.Put(copy, "50 04 68 3B 01 CK\n");
  EXPECT_TRUE(files.SameFile(this->path_, this->path_));
  EXPECT_FALSE(files.SameFile(this->path_, copy));
  EXPECT_FALSE(files.SameFile(this->path_, this->PathOf("missing.ini")));

  EXPECT_EQ(files.CreateForWriting(this->PathOf("no", "x.bus"), &error), nullptr);
  EXPECT_EQ(error, this->folder_.NoFolderError());
}

REGISTER_TYPED_TEST_SUITE_P(FileSystemContract, ReadsWholeFilesAndNothingElse,
                            AReplacementCreatesOrReplacesTheFileAndLeavesNothingBeside,
                            AWriteThatFailsMidwayLeavesTheOldFileWhole,
                            WritesThatCannotReachAFileFailAndChangeNothing,
                            AFileChangedBetweenTwoReadsIsReadAgain,
                            AWrittenFileIsNewAndIsNotAnotherFile);

}  // namespace kelvane
