// Reading one value of the INI file through the main window's reader and converting it.
// Each read sets Key and Default on the reader just before it, in its current Section.
// A value that cannot be converted stops start-up with a report that names the value, the
// key and the section, in the manner of the other configuration errors.
#pragma once
#include <cstdint>
#include <string>

#include "config/inifile.h"

namespace kelvane {

struct Kelvane;

// The key's text in the reader's current section, or `defaultText` when the key is missing.
std::string ReadText(cInifile& ini, const std::string& key, const std::string& defaultText);

// The converted value of the key in form.oIniFile's current section; a value that does not
// convert is a configuration error of the form.

std::int16_t ReadInt16(Kelvane& form, const std::string& key, const std::string& defaultText);
std::int32_t ReadInt32(Kelvane& form, const std::string& key, const std::string& defaultText);
bool ReadBool(Kelvane& form, const std::string& key, const std::string& defaultText);

// Reports `value` of `key` in the current section as unusable and ends the program.
[[noreturn]] void ReportBadValue(Kelvane& form, const std::string& key, const std::string& value);

}  // namespace kelvane
