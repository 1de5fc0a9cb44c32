// The INI file store: the two private-profile functions over a plain file, behaving as the
// Windows functions do (the syntax, the truncation and NUL rules, the layout of rewritten
// files). Bytes are bytes: an 8-bit file is read and written as it stands, and a UTF-16 file
// (known by its byte-order mark) is seen one character per byte. A write replaces the file
// as a whole through a new file beside it, so a crash leaves either the old file or the new.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/profile_store.h"

namespace kelvane {

class IniFileStore : public ProfileStore {
 public:
  // Puts all of `bytes` into the open file `fd`; false when that could not be done.
  using ContentWriter = std::function<bool(int fd, std::string_view bytes)>;

  IniFileStore();
  // A store whose rewritten files are put on disk by `writer` (tests make it fail midway).
  explicit IniFileStore(ContentWriter writer);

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
  ContentWriter writer_;
};

}  // namespace kelvane
