// The INI file store: reads come from the parsed document while the file's stamp is unchanged;
// a write reads the file again, applies the profile syntax and replaces the file.
#include "config/ini_store.h"

#include <algorithm>

#include "config/profile_syntax.h"

namespace kelvane {

namespace {

// Files kept parsed at once; the program reads one.
constexpr size_t kCachedFiles = 8;

}  // namespace

IniFileStore::IniFileStore(FileSystem& files, Utf16Text utf16) : files_(files), utf16_(utf16) {}

const ProfileDocument& IniFileStore::Document(const std::string& path) {
  const std::optional<FileStamp> stamp = files_.Stamp(path);
  auto it = cache_.find(path);
  if (it != cache_.end() && it->second.stamp == stamp) return it->second.doc;
  if (it == cache_.end() && cache_.size() >= kCachedFiles) cache_.erase(cache_.begin());
  std::optional<std::string> bytes = stamp ? files_.ReadFile(path) : std::nullopt;
  Cached& cached = cache_[path];
  // A file that changed between the stamp and the read is read again at the next call.
  cached.stamp = bytes ? stamp : std::nullopt;
  cached.doc = Parse(bytes ? std::string_view(*bytes) : std::string_view(), utf16_);
  IndexDocument(cached.doc);
  return cached.doc;
}

uint32_t IniFileStore::GetString(const std::optional<std::string>& section,
                                 const std::optional<std::string>& key,
                                 const std::string& defaultText, std::string* buffer,
                                 uint32_t bufferSize, const std::string& path) {
  ProfileRead result =
      ReadProfile(Document(path), section, key, AsCString(defaultText), bufferSize);
  if (buffer) buffer->assign(result.written, 0, result.count);
  return result.count;
}

uint32_t IniFileStore::GetStringInto(const std::optional<std::string>& section,
                                     const std::optional<std::string>& key,
                                     const std::optional<std::string>& defaultText,
                                     char* buffer, uint32_t bufferSize,
                                     const std::string& path) {
  ProfileRead result = ReadProfile(Document(path), section, key,
                                   defaultText ? AsCString(*defaultText) : "", bufferSize);
  std::copy(result.written.begin(), result.written.end(), buffer);
  return result.count;
}

int32_t IniFileStore::WriteString(const std::string& section,
                                  const std::optional<std::string>& key,
                                  const std::optional<std::string>& text,
                                  const std::string& path) {
  if (!IsStorable(section, key, text)) return 0;
  std::optional<std::string> bytes = files_.ReadFile(path);
  if (!bytes) {
    // Something that exists but cannot be read as a file is not replaced.
    if (files_.Exists(path)) return 0;
    // Removing from a file that does not exist succeeds without creating it.
    if (!key || !text) return 1;
  }
  ProfileDocument doc = Parse(bytes ? std::string_view(*bytes) : std::string_view(), utf16_);
  switch (ApplyWrite(doc, section, key, text)) {
    case WriteOutcome::kRefused: return 0;
    case WriteOutcome::kUnchanged: return 1;
    case WriteOutcome::kChanged: break;
  }
  cache_.erase(path);
  return files_.ReplaceFile(path, Serialise(doc)) ? 1 : 0;
}

}  // namespace kelvane
