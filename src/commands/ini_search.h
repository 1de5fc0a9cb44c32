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

// The places on Windows, in order: KELVANE.INI in the program's folder (a portable copy keeps
// its configuration beside it), in the user's %APPDATA%\Kelvane\ folder, in the machine's
// %PROGRAMDATA%\Kelvane\ folder. An empty `appData` or `programData` leaves out its folder.
std::vector<std::string> WindowsIniSearchPath(const std::string& programFolder,
                                              const std::string& appData,
                                              const std::string& programData);

// The first place where `exists` finds something; the first place when none.
std::string FindIniFile(const std::vector<std::string>& places,
                        const std::function<bool(const std::string&)>& exists);

// The name among `names` (the entries of a folder) that is `wanted` in some letter case:
// `wanted` itself when it is there, else the first in sorted order of those that equal it
// without regard to ASCII letter case; empty when none does.
std::string NameInAnyCase(std::vector<std::string> names, const std::string& wanted);

// The INI file the program reads, with its full path, and why it cannot be read.
struct IniChoice {
  std::string path;
  std::string problem;  // as the system says it; empty when the file can be read
};

// The file `named` (the one the command line names, with its full path) when it is not empty,
// else the first of `places` that `exists` finds. Its problem is what `unreadable` says of it;
// when no place holds a file, every folder looked in is named too ("...; looked for
// KELVANE.INI, in any letter case, in A, B and C; ..."), so that a user sees everywhere that
// was looked.
IniChoice ChooseIniFile(const std::string& named, const std::vector<std::string>& places,
                        const std::function<bool(const std::string&)>& exists,
                        const std::function<std::string(const std::string&)>& unreadable);

// Ends the program as a configuration error does: the message names `reason` and the file.
[[noreturn]] void ReportUnreadableIni(Kelvane& form, const std::string& path,
                                      const std::string& reason);

}  // namespace kelvane
