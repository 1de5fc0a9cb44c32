// One read of the INI store as the profile functions hand it back: the count and the buffer
// up to it, the buffer starting stale so that a read that leaves it alone shows.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "config/ini_store.h"

namespace kelvane::test {

inline std::pair<uint32_t, std::string> ReadString(IniFileStore& store,
                                                   std::optional<std::string> section,
                                                   std::optional<std::string> key,
                                                   const std::string& defaultText,
                                                   uint32_t size, const std::string& path) {
  std::string buffer = "stale";
  const uint32_t count = store.GetString(section, key, defaultText, &buffer, size, path);
  return {count, buffer};
}

}  // namespace kelvane::test
