// Reading one value of the INI file through the main window's reader and converting it.
// Each read sets Key and Default on `oIniFile` just before it, in its current Section.
// A value that cannot be converted stops start-up with a report that names the value, the
// key and the section, in the manner of the other configuration errors.
#pragma once
#include <cstdint>
#include <string>

namespace kelvane {

struct Kelvane;

// The key's text in the current section, or `defaultText` when the key is missing.
std::string ReadText(Kelvane& form, const std::string& key, const std::string& defaultText);

std::int16_t ReadInt16(Kelvane& form, const std::string& key, const std::string& defaultText);
std::int32_t ReadInt32(Kelvane& form, const std::string& key, const std::string& defaultText);
bool ReadBool(Kelvane& form, const std::string& key, const std::string& defaultText);

// Reports `value` of `key` in the current section as unusable and ends the program.
[[noreturn]] void ReportBadValue(Kelvane& form, const std::string& key, const std::string& value);

}  // namespace kelvane
