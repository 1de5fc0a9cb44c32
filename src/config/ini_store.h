// The INI file store: the two private-profile functions over a file system, behaving as the
// Windows functions do (the syntax, the truncation and NUL rules, the layout of rewritten
// files). A write that changes something replaces the file as a whole; one that would corrupt
// the file (a line break or NUL in a name or text, "=" in a key, a key that reads as a header)
// or lose characters of a UTF-16 file is refused and leaves it alone.
//
// A file is parsed once and every read is served from the parsed form; it is read and parsed
// again only when its stamp (size, modification time, identity) has changed, as the Windows
// functions keep their file cached. Loading a file of n definitions is therefore linear in n.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "config/profile_syntax.h"
#include "platform/file_system.h"
#include "platform/profile_store.h"

namespace kelvane {

class IniFileStore : public ProfileStore {
 public:
  // `files` must outlive the store. `utf16` is how a UTF-16 file's text is read: as the
  // platform's 8-bit functions give it, or as the UTF-8 that the program reads.
  explicit IniFileStore(FileSystem& files, Utf16Text utf16 = Utf16Text::kEightBit);

  uint32_t GetString(const std::optional<std::string>& section,
                     const std::optional<std::string>& key, const std::string& defaultText,
                     std::string* buffer, uint32_t bufferSize, const std::string& path) override;

  int32_t WriteString(const std::string& section, const std::optional<std::string>& key,
                      const std::optional<std::string>& text, const std::string& path) override;

  // The reader over a caller's buffer of bufferSize bytes, writing into it exactly the bytes
  // the platform function writes (its terminating NULs included, nothing beyond) and
  // returning the same count. A null defaultText stands for the empty text.
  uint32_t GetStringInto(const std::optional<std::string>& section,
                         const std::optional<std::string>& key,
                         const std::optional<std::string>& defaultText, char* buffer,
                         uint32_t bufferSize, const std::string& path);

 private:
  // The parsed document of `path` as the file stands now: the cached one while its stamp is
  // unchanged, else read and parsed anew (empty for a missing file).
  const ProfileDocument& Document(const std::string& path);

  struct Cached {
    std::optional<FileStamp> stamp;  // none: the file was missing
    ProfileDocument doc;
  };

  FileSystem& files_;
  Utf16Text utf16_;
  std::map<std::string, Cached> cache_;
};

}  // namespace kelvane
