// Files in memory.
#include "platform/sim/memory_file_system.h"

namespace kelvane {

std::optional<std::string> MemoryFileSystem::ReadFile(const std::string& path) {
  auto it = files_.find(path);
  if (it == files_.end()) return std::nullopt;
  ++reads_;
  return it->second.bytes;
}

std::optional<FileStamp> MemoryFileSystem::Stamp(const std::string& path) {
  auto it = files_.find(path);
  if (it == files_.end()) return std::nullopt;
  return FileStamp{it->second.bytes.size(), it->second.version, 0};
}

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
  if (slash != std::string::npos && folders_.count(path.substr(0, slash)) == 0) return false;
  files_[path] = File{std::string(bytes), ++versions_};
  ++replacements_;
  return true;
}

}  // namespace kelvane
