// Files in memory.
#include "platform/sim/memory_file_system.h"

#include <algorithm>
#include <utility>

namespace kelvane {

// Only files_ is searched, so a folder's path gives nullopt just as a missing file does. The count
// goes up after the lookup succeeds, so Reads() leaves failed attempts out.
std::optional<std::string> MemoryFileSystem::ReadFile(const std::string& path) {
  auto it = files_.find(path);
  if (it == files_.end()) return std::nullopt;
  ++reads_;
  return it->second.bytes;
}

// Versions come from one counter shared by all files, so rewriting a file with the same number of
// bytes still changes its stamp. Taking a stamp does not count as a read.
std::optional<FileStamp> MemoryFileSystem::Stamp(const std::string& path) {
  auto it = files_.find(path);
  if (it == files_.end()) return std::nullopt;
  return FileStamp{it->second.bytes.size(), it->second.version, 0};
}

// Unlike ReplaceFile, this checks no folder, ignores failReplacements_ and leaves the replacement
// count alone.
void MemoryFileSystem::Put(const std::string& path, std::string_view bytes) {
  files_[path] = File{std::string(bytes), ++versions_};
}

bool MemoryFileSystem::Exists(const std::string& path) {
  return files_.count(path) != 0 || folders_.count(path) != 0;
}

std::set<std::string> MemoryFileSystem::Paths() const {
  std::set<std::string> paths;
  for (const auto& [path, bytes] : files_) paths.insert(path);
  return paths;
}

bool MemoryFileSystem::ReplaceFile(const std::string& path, std::string_view bytes) {
  if (failReplacements_ || folders_.count(path) != 0) return false;
  const size_t slash = path.find_last_of("/\\");
  // For "/a/b.ini" the folder looked up is "/a", which must have been added exactly so. Both
  // refusals come before any change, so a failed replacement keeps the old content and version.
  if (slash != std::string::npos && folders_.count(path.substr(0, slash)) == 0) return false;
  files_[path] = File{std::string(bytes), ++versions_};
  ++replacements_;
  return true;
}

bool MemoryFileSystem::SameFile(const std::string& a, const std::string& b) {
  // A path that holds no file is not even the same file as itself.
  return a == b && files_.count(a) != 0;
}

class MemoryOutputFile : public OutputFile {
 public:
  MemoryOutputFile(MemoryFileSystem& files, std::string path)
      : files_(files), path_(std::move(path)) {}

  bool Write(std::string_view bytes, std::string* error) override {
    // The entry is looked up at each write because the file may have been removed since the last
    // one.
    auto it = files_.files_.find(path_);
    if (it == files_.files_.end()) {
      *error = "No such file or directory";
      return false;
    }
    // The limit covers the bytes written to all files together. With a limit of 10 and 8 already
    // written, a write of 5 appends 2, brings written_ to 10 and fails, leaving the partial
    // content in the file.
    const size_t room = files_.writeLimit_ - files_.written_;
    it->second.bytes.append(bytes.substr(0, room));
    it->second.version = ++files_.versions_;
    files_.written_ += std::min(room, bytes.size());
    if (bytes.size() > room) {
      *error = "No space left on device";
      return false;
    }
    return true;
  }

  bool Sync(std::string*) override {
    ++files_.syncs_;
    return true;
  }

 private:
  MemoryFileSystem& files_;
  std::string path_;
};

std::unique_ptr<OutputFile> MemoryFileSystem::CreateForWriting(const std::string& path,
                                                               std::string* error) {
  const size_t slash = path.find_last_of("/\\");
  if (folders_.count(path) != 0) {
    *error = "Is a directory";
    return nullptr;
  }
  if (slash != std::string::npos && folders_.count(path.substr(0, slash)) == 0) {
    *error = "No such file or directory";
    return nullptr;
  }
  // An existing file is emptied here, before the first write. The returned object keeps a
  // reference to this file system and must not outlive it.
  files_[path] = File{std::string(), ++versions_};
  return std::make_unique<MemoryOutputFile>(*this, path);
}

}  // namespace kelvane
