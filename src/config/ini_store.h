// The INI file store: the two private-profile functions over a file system, behaving as the
// Windows functions do (the syntax, the truncation and NUL rules, the layout of rewritten
// files). A write that changes something replaces the file as a whole; one that would corrupt
// the file (a line break or NUL in a name or text, "=" in a key, a key that reads as a header)
// or lose characters of a UTF-16 file is refused and leaves it alone.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_system.h"
#include "platform/profile_store.h"

namespace kelvane {

class IniFileStore : public ProfileStore {
 public:
  // `files` must outlive the store.
  explicit IniFileStore(FileSystem& files);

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
  FileSystem& files_;
};

}  // namespace kelvane
