// Whole INI files on a real disk: the suite every file system passes, run on the POSIX one,
// and what only a POSIX disk has: FIFOs and devices refused without blocking, links and
// modes kept, a process killed while writing.
#include "platform/posix/posix_file_system.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "config/ini_store.h"
#include "platform/contract/file_system_contract.h"
#include "support/store_reads.h"

namespace kelvane {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The shared suite and the fixture's tests both work inside a temporary directory that is made
// when a PosixFolder is constructed and deleted with it. A fixture test puts raw bytes in
// KELVANE.INI, acts on it through the store or the file system, then checks the bytes, the stored
// value or the file's metadata. Calls that could block or must be killed run in a forked child or
// a second thread, and the test learns the outcome from a wait status, a pipe or an atomic flag.
const std::string kSmall = "[A]\nx = 1\n\n; note\n[B]\ny=2\n";

// A folder of its own on the disk, for the suite every file system passes.
class PosixFolder : public FileSystemFolder {
 public:
  PosixFolder() {
    // mkdtemp replaces the X's in place, so the pattern must be a writable string; it names a real
    // folder only after success, and otherwise folder_ stays empty.
    std::string pattern = (fs::temp_directory_path() / "posix_file_system_test.XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
  }
  ~PosixFolder() override { fs::remove_all(folder_); }

  // The choice is made at each call, so a reference taken before FailWritesHalfway still leads to
  // the earlier file system.
  FileSystem& files() override {
    if (failing_) return halfway_;
    return files_;
  }
  void FailWritesHalfway(bool fail) override { failing_ = fail; }
  std::string Folder() const override { return folder_.string(); }
  char Separator() const override { return '/'; }
  void Put(const std::string& path, const std::string& bytes) override {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // The rename gives the path a different inode, where Put rewrites the existing file in place.
  // The sibling name keeps the rename within one disk.
  void ReplaceFromOutside(const std::string& path, const std::string& bytes) override {
    const std::string other = path + ".new";
    Put(other, bytes);
    fs::rename(other, path);
  }
  void MakeFolder(const std::string& path) override { fs::create_directory(path); }
  std::vector<std::string> Names() const override {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string NoFolderError() const override { return "No such file or directory"; }

 private:
  fs::path folder_;
  PosixFileSystem files_;
  // False is returned whatever write did, so the caller sees a failure with part of the data
  // already out: of 26 bytes, 13 are offered to the descriptor.
  PosixFileSystem halfway_{[](int fd, std::string_view bytes) {
    // Half of the new file reaches the disk, then the disk is full.
    ssize_t put = ::write(fd, bytes.data(), bytes.size() / 2);
    (void)put;
    return false;
  }};
  bool failing_ = false;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Posix, FileSystemContract, PosixFolder);

// What only a POSIX disk has: FIFOs, devices, links, modes, processes killed midway.
class PosixFileSystemTest : public ::testing::Test {
 protected:
  void Put(const std::string& bytes) { folder_.Put(path_, bytes); }

  // A file that cannot be opened gives nullopt, while an empty one gives an empty string.
  std::optional<std::string> Contents() const {
    std::ifstream in(path_, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  std::pair<uint32_t, std::string> Get(std::optional<std::string> section,
                                       std::optional<std::string> key) {
    return test::ReadString(store_, section, key, "", 255, path_);
  }

  // Declaration order matters: dir_ and path_ are built from folder_, and store_ refers to files_.
  // Destruction runs in reverse, so the folder is removed last.
  PosixFolder folder_;
  const fs::path dir_{folder_.Folder()};
  const std::string path_ = (dir_ / "KELVANE.INI").string();
  PosixFileSystem files_;
  IniFileStore store_{files_};
};

TEST_F(PosixFileSystemTest, WhatIsNotARegularFileIsRefusedByItsTypeWithoutBlocking) {
  const std::string fifo = (dir_ / "fifo.ini").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Put("[S]\nk=1\n");
  struct Case {
    std::string path;
    std::string problem;
  };
  // An empty problem marks the one readable row. /dev/zero never reaches an end, so reading it
  // whole would not finish.
  const Case cases[] = {
      {path_, ""},
      {(dir_ / "missing.ini").string(), "No such file or directory"},
      {dir_.string(), "it is a folder, not a regular file"},
      {fifo, "it is a FIFO, not a regular file"},
      {"/dev/null", "it is a device, not a regular file"},
      {"/dev/zero", "it is a device, not a regular file"},
  };
  for (const Case& c : cases) {
    // In a child that an alarm ends, so that an open blocking on the FIFO fails the case.
    pid_t child = ::fork();
    if (child == 0) {
      ::alarm(5);
      // Both answers must agree: for the FIFO the text must match and ReadFile must give no value.
      const bool same = PosixFileSystem::ReadProblem(c.path) == c.problem &&
                        files_.ReadFile(c.path).has_value() == c.problem.empty();
      ::_exit(same ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The alarm's default action kills the child, so a blocked call shows up as a signal instead
    // of an exit.
    EXPECT_TRUE(WIFEXITED(status)) << c.path << ": blocked";
    if (WIFEXITED(status)) {
      // The message is evaluated only on failure, and only after the child got through the same
      // call without blocking.
      EXPECT_EQ(WEXITSTATUS(status), 0)
          << c.path << ": " << PosixFileSystem::ReadProblem(c.path);
    }
  }
}

TEST_F(PosixFileSystemTest, FolderNamesAreTheEntriesWithoutDotAndDotDot) {
  Put("x");
  fs::create_directory(dir_ / "sub");
  std::vector<std::string> names = PosixFileSystem::FolderNames(dir_.string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"KELVANE.INI", "sub"}));
  EXPECT_TRUE(PosixFileSystem::FolderNames((dir_ / "none").string()).empty());
  EXPECT_TRUE(PosixFileSystem::FolderNames(path_).empty());  // a file, not a folder
}

TEST_F(PosixFileSystemTest, AProcessKilledWhileWritingLeavesTheOldFileWhole) {
  // The file is about 38 KB and key7 is near its start, so half of a new version written over it
  // would be plainly different from the old text.
  std::string old = "[Pad]\r\n";
  for (int i = 0; i < 2000; ++i) old += "key" + std::to_string(i) + "=some value\r\n";
  Put(old);

  // The first pipe reports that half is written. Nothing is sent on the second, and its write ends
  // stay open until after the kill, so the child's read meets neither data nor end of file.
  int halfway[2], never[2];
  ASSERT_EQ(::pipe(halfway), 0);
  ASSERT_EQ(::pipe(never), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PosixFileSystem stallingFiles([&](int fd, std::string_view bytes) {
      bool ok = ::write(fd, bytes.data(), bytes.size() / 2) > 0 &&
                ::write(halfway[1], "h", 1) == 1;
      char c;
      ssize_t got = ::read(never[0], &c, 1);  // waits here until killed
      return ok && got > 0;
    });
    IniFileStore stalling(stallingFiles);
    stalling.WriteString("Pad", "key7", "changed", path_);
    ::_exit(0);
  }
  ::close(halfway[1]);
  // The parent has closed its copy of the write end, so a child that exits early makes this read
  // return 0 instead of hanging.
  char c = 0;
  ASSERT_EQ(::read(halfway[0], &c, 1), 1) << "the writing process ended before writing";
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(halfway[0]);
  ::close(never[0]);
  ::close(never[1]);
  // A normal exit would mean the child got past the stall, and the checks below would prove
  // nothing about a kill.
  ASSERT_TRUE(WIFSIGNALED(status));

  EXPECT_EQ(Contents(), old);
  // Whatever the killed process left behind must not stop the next write.
  EXPECT_EQ(store_.WriteString("Pad", "key7", "changed", path_), 1);
  EXPECT_EQ(Get("Pad", "key7"), std::make_pair(7u, "changed"s));
}

TEST_F(PosixFileSystemTest, AReplacedFileKeepsItsModeAndItsLink) {
  Put(kSmall);
  ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
  std::string link = (dir_ / "link.ini").string();
  ASSERT_EQ(::symlink(path_.c_str(), link.c_str()), 0);

  // The write goes through the link and the read below through the real path. A rename onto the
  // link's own name would leave a regular file there and the old value in the target.
  EXPECT_EQ(store_.WriteString("A", "x", "5", link), 1);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Get("A", "x"), std::make_pair(1u, "5"s));
  struct stat info;
  ASSERT_EQ(::stat(path_.c_str(), &info), 0);
  // The mask drops the file type bits, so 0100640 compares as 0640.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// One file is the same by a link, a hard link or a path through "."; a device that is full
// refuses the recording's write.
TEST_F(PosixFileSystemTest, OneFileIsTheSameByAnyNameAndAFullDeviceRefusesWrites) {
  Put("50 04 68 3B 01 CK\n");
  fs::create_symlink(path_, dir_ / "link.ini");
  fs::create_hard_link(path_, dir_ / "hard.ini");
  EXPECT_TRUE(files_.SameFile(path_, (dir_ / "link.ini").string()));
  // A hard link has no target to resolve, so only the identity of the file itself can match here.
  EXPECT_TRUE(files_.SameFile(path_, (dir_ / "hard.ini").string()));
  EXPECT_TRUE(files_.SameFile(path_, (dir_ / "." / "KELVANE.INI").string()));

  std::string error;
  // /dev/full opens normally and fails on writing, so the error must come from Write, not from
  // creation.
  std::unique_ptr<OutputFile> out = files_.CreateForWriting("/dev/full", &error);
  ASSERT_NE(out, nullptr) << error;
  EXPECT_FALSE(out->Write("50 04 68 3B 01 CK\n", &error));
  EXPECT_EQ(error, "No space left on device");
}

TEST_F(PosixFileSystemTest, AFifoWithoutAReaderIsRefusedAndOneWithASlowReaderIsWaitedFor) {
  const std::string fifo = (dir_ / "fifo.bus").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string error;
  // A blocking open for writing would wait here for a reader; the expected text is that of ENXIO.
  EXPECT_EQ(files_.CreateForWriting(fifo, &error), nullptr);
  EXPECT_EQ(error, "No such device or address");

  // O_NONBLOCK lets the reading end open while there is no writer yet.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::unique_ptr<OutputFile> out = files_.CreateForWriting(fifo, &error);
  ASSERT_NE(out, nullptr) << error;
  // Four times what the pipe holds: the writer must wait for the reader, not fail.
  const std::string text(4 * static_cast<size_t>(::fcntl(reader, F_GETPIPE_SZ)), 'x');
  // The flag is atomic because both threads use it during the loop; written and error are plain
  // and are read only after the join.
  std::atomic<bool> done{false};
  bool written = false;
  std::thread writer([&] {
    written = out->Write(text, &error);
    done = true;
  });
  std::string got;
  char chunk[4096];
  for (;;) {
    const bool finished = done;  // looked at before the read, so that nothing is left behind
    pollfd ready{reader, POLLIN, 0};
    // The timeout brings the loop back to look at the flag, which a failed write sets too.
    if (::poll(&ready, 1, 100) == 1) {
      const ssize_t n = ::read(reader, chunk, sizeof chunk);
      if (n > 0) got.append(chunk, static_cast<size_t>(n));
      if (n > 0) continue;
    }
    // The loop ends only when the writer had finished before a pass that then found no bytes.
    if (finished) break;
  }
  writer.join();
  EXPECT_TRUE(written) << error;
  EXPECT_EQ(got.size(), text.size());
  ::close(reader);
}

}  // namespace
}  // namespace kelvane
