// Files held in memory, for tests: the INI store over it reads and writes exactly as over a
// disk, without one. A file can be made only in a folder the test has added (the part of the
// path before its last '/' or '\\'; a path without one is in the current folder, which is
// always there).
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace kelvane {

class MemoryFileSystem : public FileSystem {
 public:
  std::optional<std::string> ReadFile(const std::string& path) override;
  std::optional<FileStamp> Stamp(const std::string& path) override;
  bool Exists(const std::string& path) override;
  bool ReplaceFile(const std::string& path, std::string_view bytes) override;
  // Writes reach the file at once; a folder or a missing folder refuses creation.
  std::unique_ptr<OutputFile> CreateForWriting(const std::string& path,
                                               std::string* error) override;
  // Paths are one file only when equal: memory has no links.
  bool SameFile(const std::string& a, const std::string& b) override;

  // Files written through CreateForWriting hold at most `bytes` bytes in all, as on a full
  // disk: a write beyond fails with "No space left on device".
  void LimitWrittenBytes(size_t bytes) { writeLimit_ = bytes; }
  // How many times a written file was synced, in all.
  int Syncs() const { return syncs_; }

  // Sets the file's content, as an editor would.
  void Put(const std::string& path, std::string_view bytes);
  void Remove(const std::string& path) { files_.erase(path); }
  // Adds a folder in which files can be made; a folder exists but is not a readable file.
  void AddFolder(const std::string& path) { folders_.insert(path); }
  // Every path that holds a file, in order.
  std::set<std::string> Paths() const;
  // Every later ReplaceFile fails, as on a full or read-only disk.
  void FailReplacements(bool fail) { failReplacements_ = fail; }
  // How many times a file was replaced, in all.
  int Replacements() const { return replacements_; }
  // How many times a file's content was read, in all.
  int Reads() const { return reads_; }

 private:
  struct File {
    std::string bytes;
    int64_t version = 0;  // the "modification time": a count of changes
  };
  std::map<std::string, File> files_;
  int64_t versions_ = 0;
  int reads_ = 0;
  std::set<std::string> folders_;
  bool failReplacements_ = false;
  int replacements_ = 0;
  size_t writeLimit_ = static_cast<size_t>(-1);
  size_t written_ = 0;
  int syncs_ = 0;
  friend class MemoryOutputFile;
};

}  // namespace kelvane
