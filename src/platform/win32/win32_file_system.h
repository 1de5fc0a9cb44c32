// Whole files on Windows, for the portable INI store (the program itself reads KELVANE.INI
// through the private-profile functions; this serves the store where it is used instead). A
// replacement is written to a new file in the same folder, flushed to disk, and put in the
// old one's place with ReplaceFileA, which keeps the old file's security (and its attributes,
// which are also set again), or with MoveFileExA (write-through) when there was none. A
// read-only file is not replaced.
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

 private:
  ContentWriter writer_;
};

}  // namespace kelvane
