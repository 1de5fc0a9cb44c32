// The files the INI store reads and replaces. The store keeps the Windows profile syntax; this
// seam only moves whole files: read all of one, or replace one as a whole so that a crash
// leaves either the old content or the new, never a mix. Besides, the monitor's recording is
// written from start to end through it.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane {

// What tells one state of a file from another without reading it: its size, its last
// modification and which file it is (a replaced file is a new one).
struct FileStamp {
  uint64_t size = 0;
  int64_t modifiedNs = 0;
  uint64_t identity = 0;

  bool operator==(const FileStamp&) const = default;
};

// A file being written from its start on (the monitor's recording).
class OutputFile {
 public:
  virtual ~OutputFile() = default;

  // Appends all of `bytes`; false with *error, the system's reason, when not all could be
  // written.
  virtual bool Write(std::string_view bytes, std::string* error) = 0;

  // Puts what was written on the disk itself, so that a power cut keeps it; false with
  // *error.
  virtual bool Sync(std::string* error) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The whole content of the regular file at `path`; nullopt when there is none there, it is
  // not a regular file, or it cannot be read.
  virtual std::optional<std::string> ReadFile(const std::string& path) = 0;

  // The stamp of the regular file at `path`; nullopt when there is none there.
  virtual std::optional<FileStamp> Stamp(const std::string& path) = 0;

  // Whether anything (a file, a folder, a device) exists at `path`.
  virtual bool Exists(const std::string& path) = 0;

  // Replaces the file at `path` by one holding `bytes`, creating it when missing, atomically
  // and durably: the old content stays whole until the new is complete on disk. A link keeps
  // pointing at the file; the file keeps its permissions. False when that could not be done,
  // and then nothing changed.
  virtual bool ReplaceFile(const std::string& path, std::string_view bytes) = 0;

  // The file at `path`, created or emptied, to be written; null with *error, the system's
  // reason, when it cannot be.
  virtual std::unique_ptr<OutputFile> CreateForWriting(const std::string& path,
                                                       std::string* error) = 0;

  // Whether `a` and `b` are one existing file, also when reached through a link or another
  // path to it.
  virtual bool SameFile(const std::string& a, const std::string& b) = 0;
};

}  // namespace kelvane
