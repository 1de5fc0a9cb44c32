// The INI search path.
#include "program/ini_search.h"

#include "state/kelvane.h"

namespace kelvane {

// Builds ordered lists of candidate INI paths, picks one of them and words the error when the pick
// cannot be read. The path builders put the program's folder first, and FindIniFile falls back on
// that front entry, so a failed search still has a path to name. File access comes in through the
// exists and unreadable callbacks, so the search order itself depends on strings alone.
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

std::vector<std::string> WindowsIniSearchPath(const std::string& programFolder,
                                              const std::string& appData,
                                              const std::string& programData) {
  std::vector<std::string> places{programFolder + "\\KELVANE.INI"};
  for (const std::string& folder : {appData, programData}) {
    // An empty folder is left out; joined anyway it would give "\Kelvane\KELVANE.INI", a path from
    // the root of the current drive.
    if (!folder.empty()) places.push_back(folder + "\\Kelvane\\KELVANE.INI");
  }
  return places;
}

std::string FindIniFile(const std::vector<std::string>& places,
                        const std::function<bool(const std::string&)>& exists) {
  for (const std::string& place : places) {
    if (exists(place)) return place;
  }
  return places.empty() ? std::string() : places.front();
}

IniChoice ChooseIniFile(const std::string& named, const std::vector<std::string>& places,
                        const std::function<bool(const std::string&)>& exists,
                        const std::function<std::string(const std::string&)>& unreadable) {
  IniChoice choice;
  // A named file bypasses the search, even when it does not exist.
  choice.path = named.empty() ? FindIniFile(places, exists) : named;
  choice.problem = unreadable(choice.path);
  if (named.empty() && !exists(choice.path)) {
    if (places.size() > 1) choice.problem += "; nor is there one in";
    for (size_t i = 1; i < places.size(); ++i) {
      // With places a, b and c the problem text gains "; nor is there one in b or c"; a itself is
      // left to the reason before it.
      choice.problem += (i > 1 ? " or " : " ") + places[i];
    }
  }
  return choice;
}

void ReportUnreadableIni(Kelvane& form, const std::string& path, const std::string& reason) {
  form.oIniFile.SetPath(path);
  form.ConfigError("ERROR ! Cannot read the INI file (" + reason + "): ");
}

}  // namespace kelvane
