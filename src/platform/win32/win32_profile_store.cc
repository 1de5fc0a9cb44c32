// The two private-profile functions of kernel32.
#include "platform/win32/win32_profile_store.h"

#include <algorithm>
#include <vector>

#include "platform/win32/windows_api.h"

namespace kelvane {

// Hands profile reads and writes to Windows, where an absent section, key or text becomes a null
// pointer. A read fills a local byte buffer and copies the result out by its length, so the NULs
// between names survive when a null section or key asks for a list.
uint32_t Win32ProfileStore::GetString(const std::optional<std::string>& section,
                                      const std::optional<std::string>& key,
                                      const std::string& defaultText, std::string* buffer,
                                      uint32_t bufferSize, const std::string& path) {
  // One spare byte, so that a size of 0 still hands the function a valid pointer.
  std::vector<char> bytes(static_cast<size_t>(bufferSize) + 1, '\0');
  const DWORD count =
      GetPrivateProfileStringA(section ? section->c_str() : nullptr, key ? key->c_str() : nullptr,
                               defaultText.c_str(), bytes.data(), bufferSize, path.c_str());
  const size_t kept = std::min<size_t>(count, bufferSize);
  if (buffer) buffer->assign(bytes.data(), kept);
  return count;
}

int32_t Win32ProfileStore::WriteString(const std::string& section,
                                       const std::optional<std::string>& key,
                                       const std::optional<std::string>& text,
                                       const std::string& path) {
  // A null key deletes the whole section, and a null text deletes just the key.
  const BOOL ok = WritePrivateProfileStringA(section.c_str(), key ? key->c_str() : nullptr,
                                             text ? text->c_str() : nullptr, path.c_str());
  // The result of this flush is ignored: the return value reports the write alone.
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, path.c_str());
  return ok ? 1 : 0;
}

}  // namespace kelvane
