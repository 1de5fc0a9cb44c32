// The two private-profile functions every INI access goes through. Section and key names
// are matched without regard to letter case. Every call answers from the file as it stands:
// a store may keep a file parsed between calls, but reads it again once it has changed (the
// portable store when the file's stamp, its size, modification time or identity, differs),
// and a write reaches the file before the call returns.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace kelvane {

class ProfileStore {
 public:
  virtual ~ProfileStore() = default;

  // With section and key: the key's text, or `defaultText` when the key (section, file) is
  // missing, cut to bufferSize - 1 characters. With a section and no key: the section's key
  // names, each followed by a NUL. With neither: the file's section names, each followed by
  // a NUL. *buffer receives what the platform function places in its buffer up to the
  // returned count; the count excludes the terminating NUL (and the final extra NUL of a
  // list).
  virtual uint32_t GetString(const std::optional<std::string>& section,
                             const std::optional<std::string>& key,
                             const std::string& defaultText, std::string* buffer,
                             uint32_t bufferSize, const std::string& path) = 0;

  // With key and text: sets the key, creating key, section and file as needed. With key and
  // no text: removes the key. With no key: removes the whole section. Non-zero on success.
  virtual int32_t WriteString(const std::string& section, const std::optional<std::string>& key,
                              const std::optional<std::string>& text,
                              const std::string& path) = 0;
};

}  // namespace kelvane
