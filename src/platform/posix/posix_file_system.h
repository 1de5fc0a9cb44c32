// Whole files on a POSIX file system, for the INI store. A replacement is written to a new
// file in the same folder, flushed, renamed over the old one, and the folder flushed too.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace kelvane {

class PosixFileSystem : public FileSystem {
 public:
  // Puts all of `bytes` into the open file `fd`; false when that could not be done.
  using ContentWriter = std::function<bool(int fd, std::string_view bytes)>;

  PosixFileSystem();
  // A file system whose replacement files are filled by `writer` (tests make it fail midway).
  explicit PosixFileSystem(ContentWriter writer);

  std::optional<std::string> ReadFile(const std::string& path) override;
  std::optional<FileStamp> Stamp(const std::string& path) override;
  bool Exists(const std::string& path) override;
  bool ReplaceFile(const std::string& path, std::string_view bytes) override;
  // Written with write(2) and synced with fdatasync.
  std::unique_ptr<OutputFile> CreateForWriting(const std::string& path,
                                               std::string* error) override;
  // The same device and inode.
  bool SameFile(const std::string& a, const std::string& b) override;

  // Why ReadFile(path) gives nothing, in the system's words ("No such file or directory",
  // "it is a folder, not a regular file"); empty when the file can be read. A FIFO or a
  // device is refused by its type, never opened, so that nothing blocks or reads for ever.
  static std::string ReadProblem(const std::string& path);

  // The names of the entries of `folder` ("." and ".." left out), in the order the system
  // gives them; none when it cannot be read.
  static std::vector<std::string> FolderNames(const std::string& folder);

 private:
  ContentWriter writer_;
};

}  // namespace kelvane
