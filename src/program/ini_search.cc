// The INI search path.
#include "program/ini_search.h"

#include <algorithm>

#include "state/kelvane.h"

namespace kelvane {

std::vector<std::string> IniSearchPath(const std::string& programFolder,
                                       const std::string& xdgConfigHome, const std::string& home) {
  std::vector<std::string> places{programFolder + "/KELVANE.INI"};
  if (!xdgConfigHome.empty() && xdgConfigHome[0] == '/') {
    places.push_back(xdgConfigHome + "/kelvane/KELVANE.INI");
  } else if (!home.empty()) {
    places.push_back(home + "/.config/kelvane/KELVANE.INI");
  }
  places.push_back("/etc/kelvane/KELVANE.INI");
  return places;
}

std::string FindIniFile(const std::vector<std::string>& places,
                        const std::function<bool(const std::string&)>& exists) {
  for (const std::string& place : places) {
    if (exists(place)) return place;
  }
  return places.empty() ? std::string() : places.front();
}

namespace {

std::string Folded(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::string NameInAnyCase(std::vector<std::string> names, const std::string& wanted) {
  std::sort(names.begin(), names.end());
  if (std::binary_search(names.begin(), names.end(), wanted)) return wanted;
  const std::string folded = Folded(wanted);
  for (const std::string& name : names) {
    if (Folded(name) == folded) return name;
  }
  return {};
}

std::string NotFoundReason(const std::vector<std::string>& places, const std::string& reason) {
  std::string text = reason + "; looked for KELVANE.INI, in any letter case, in ";
  for (size_t i = 0; i < places.size(); ++i) {
    const size_t slash = places[i].find_last_of('/');
    if (i > 0) text += i + 1 == places.size() ? " and " : ", ";
    text += slash == std::string::npos ? places[i] : places[i].substr(0, std::max<size_t>(slash, 1));
  }
  return text + "; put it in one of them, or name it with --ini PATH";
}

void ReportUnreadableIni(Kelvane& form, const std::string& path, const std::string& reason) {
  form.oIniFile.SetPath(path);
  form.ConfigError("ERROR ! Cannot read the INI file (" + reason + "): ");
}

}  // namespace kelvane
