// Where the INI file is looked for when the command line names none, and the report of a
// file that cannot be read.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace kelvane {

struct Kelvane;

// The places, in order: KELVANE.INI in the program's folder, in $XDG_CONFIG_HOME/kelvane/
// (~/.config/kelvane/ when that is not set or not an absolute path), in /etc/kelvane/.
// An empty `home` leaves out the folder that would need it.
std::vector<std::string> IniSearchPath(const std::string& programFolder,
                                       const std::string& xdgConfigHome, const std::string& home);

// The first place where `exists` finds something; the first place when none.
std::string FindIniFile(const std::vector<std::string>& places,
                        const std::function<bool(const std::string&)>& exists);

// The name among `names` (the entries of a folder) that is `wanted` in some letter case:
// `wanted` itself when it is there, else the first in sorted order of those that equal it
// without regard to ASCII letter case; empty when none does.
std::string NameInAnyCase(std::vector<std::string> names, const std::string& wanted);

// Why no INI file was found on the search path: `reason` (the system's, for the first
// place), then every folder looked in and what to do.
std::string NotFoundReason(const std::vector<std::string>& places, const std::string& reason);

// Ends the program as a configuration error does: the message names `reason` and the file.
[[noreturn]] void ReportUnreadableIni(Kelvane& form, const std::string& path,
                                      const std::string& reason);

}  // namespace kelvane
