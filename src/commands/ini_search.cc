// The INI search path.
#include "commands/ini_search.h"

#include <algorithm>

#include "state/kelvane.h"

namespace kelvane {

// Builds the ordered list of places for KELVANE.INI, picks one and words the error when none can
// be used. The two path builders only join strings; the disk is consulted through the callbacks
// handed to FindIniFile and ChooseIniFile. List order is priority, since the first hit wins.
// ReportUnreadableIni turns a reason into the fatal configuration error.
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
    if (!folder.empty()) places.push_back(folder + "\\Kelvane\\KELVANE.INI");
  }
  return places;
}

std::string FindIniFile(const std::vector<std::string>& places,
                        const std::function<bool(const std::string&)>& exists) {
  for (const std::string& place : places) {
    if (exists(place)) return place;
  }
  // With no hit the first place still comes back, so a caller must ask `exists` again to tell a
  // find from this fallback.
  return places.empty() ? std::string() : places.front();
}

namespace {

// Changes only the bytes A to Z, whatever the locale; UTF-8 letters beyond ASCII must match
// exactly.
std::string Folded(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// `reason` (the system's, for the first place), then every folder looked in and what to do.
std::string NotFoundReason(const std::vector<std::string>& places, const std::string& reason) {
  std::string text = reason + "; looked for KELVANE.INI, in any letter case, in ";
  for (size_t i = 0; i < places.size(); ++i) {
    const size_t separator = places[i].find_last_of("/\\");
    // Three places read "A, B and C"; two read "A and B".
    if (i > 0) text += i + 1 == places.size() ? " and " : ", ";
    // Keeping at least one character leaves "/" for "/KELVANE.INI", where the separator is at 0.
    text += separator == std::string::npos
                ? places[i]
                : places[i].substr(0, std::max<size_t>(separator, 1));
  }
  return text + "; put it in one of them, or name it with --ini PATH";
}

}  // namespace

std::string NameInAnyCase(std::vector<std::string> names, const std::string& wanted) {
  // binary_search needs sorted names, and the order settles ties: "Kelvane.ini" beats
  // "kelvane.ini" because capitals sort first.
  std::sort(names.begin(), names.end());
  if (std::binary_search(names.begin(), names.end(), wanted)) return wanted;
  const std::string folded = Folded(wanted);
  for (const std::string& name : names) {
    if (Folded(name) == folded) return name;
  }
  return {};
}

IniChoice ChooseIniFile(const std::string& named, const std::vector<std::string>& places,
                        const std::function<bool(const std::string&)>& exists,
                        const std::function<std::string(const std::string&)>& unreadable) {
  IniChoice choice;
  choice.path = named.empty() ? FindIniFile(places, exists) : named;
  choice.problem = unreadable(choice.path);
  // Here `problem` concerns only the first place, so it is widened to all of them.
  if (named.empty() && !exists(choice.path)) choice.problem = NotFoundReason(places, choice.problem);
  return choice;
}

void ReportUnreadableIni(Kelvane& form, const std::string& path, const std::string& reason) {
  // The path is set first because the message itself carries only the reason.
  form.oIniFile.SetPath(path);
  form.ConfigError("ERROR ! Cannot read the INI file (" + reason + "): ");
}

}  // namespace kelvane
