// Reading and converting INI values, with the report for values that cannot be converted.
#include "state/config_values.h"

#include "config/conversions.h"
#include "state/kelvane.h"

namespace kelvane {

// The key and the default stay set on the reader afterwards, while the section is whatever the
// caller selected before the call.
std::string ReadText(cInifile& ini, const std::string& key, const std::string& defaultText) {
  ini.SetKey(key);
  ini.SetDefault(defaultText);
  return ini.Value();
}

// The text ends in "in " because ConfigError appends the INI file's path directly to it before
// ending the program.
void ReportBadValue(Kelvane& form, const std::string& key, const std::string& value) {
  form.ConfigError("ERROR ! Invalid value \"" + value + "\" for " + key + " in section [" +
                   form.oIniFile.Section() + "] in ");
}

std::int16_t ReadInt16(Kelvane& form, const std::string& key, const std::string& defaultText) {
  std::string text = ReadText(form.oIniFile, key, defaultText);
  auto value = TextToInt16(text);
  // ReportBadValue does not return, so the dereference below is reached only with a converted
  // value. A default passes through the same conversion, so an unusable default also stops the
  // program.
  if (!value) ReportBadValue(form, key, text);
  return *value;
}

std::int32_t ReadInt32(Kelvane& form, const std::string& key, const std::string& defaultText) {
  std::string text = ReadText(form.oIniFile, key, defaultText);
  auto value = TextToInt32(text);
  if (!value) ReportBadValue(form, key, text);
  return *value;
}

bool ReadBool(Kelvane& form, const std::string& key, const std::string& defaultText) {
  std::string text = ReadText(form.oIniFile, key, defaultText);
  auto value = TextToBool(text);
  if (!value) ReportBadValue(form, key, text);
  return *value;
}

}  // namespace kelvane
