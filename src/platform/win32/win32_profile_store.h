// The profile store over the real private-profile functions of Windows,
// GetPrivateProfileStringA and WritePrivateProfileStringA.
// Texts are handed over as the 8-bit strings they are.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/profile_store.h"

namespace kelvane {

class Win32ProfileStore final : public ProfileStore {
 public:
  uint32_t GetString(const std::optional<std::string>& section,
                     const std::optional<std::string>& key, const std::string& defaultText,
                     std::string* buffer, uint32_t bufferSize, const std::string& path) override;

  // After a write, the system's cached copy of the file is flushed to disk, so that every
  // call meets the file itself.
  int32_t WriteString(const std::string& section, const std::optional<std::string>& key,
                      const std::optional<std::string>& text, const std::string& path) override;
};

}  // namespace kelvane
