// Whole files on Windows, for the portable INI store through which kelvane.exe reads
// KELVANE.INI, and the monitor's recording. A replacement is written to a new file in the
// same folder, flushed to disk, and put in the old one's place with ReplaceFileA, which keeps
// the old file's security (and its attributes, which are also set again), or with
// MoveFileExA (write-through) when there was none. A read-only file is not replaced.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace kelvane {

class Win32FileSystem final : public FileSystem {
 public:
  // Puts all of `bytes` into the open file `file` (a HANDLE); false when that failed.
  using ContentWriter = std::function<bool(void* file, std::string_view bytes)>;

  Win32FileSystem();
  // A file system whose replacement files are filled by `writer` (tests make it fail midway).
  explicit Win32FileSystem(ContentWriter writer);

  std::optional<std::string> ReadFile(const std::string& path) override;
  // Size and last write time from GetFileAttributesExA; a replaced file has a new write time.
  std::optional<FileStamp> Stamp(const std::string& path) override;
  bool Exists(const std::string& path) override;
  bool ReplaceFile(const std::string& path, std::string_view bytes) override;
  // Written with WriteFile and synced with FlushFileBuffers.
  std::unique_ptr<OutputFile> CreateForWriting(const std::string& path,
                                               std::string* error) override;
  // The same volume and file index.
  bool SameFile(const std::string& a, const std::string& b) override;

  // Why ReadFile(path) gives nothing, in Windows' words ("The system cannot find the file
  // specified (2)", "it is a folder, not a regular file"); empty when the file can be read.
  static std::string ReadProblem(const std::string& path);

 private:
  ContentWriter writer_;
};

}  // namespace kelvane
