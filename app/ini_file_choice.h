// The INI file the program reads: the one --ini names, with its full path also for a
// relative one, or the first that exists on the search path (IniSearchPath).
#pragma once

#include "commands/command_line.h"
#include "commands/ini_search.h"

namespace kelvane {

IniChoice ChooseIniFile(const CommandLine& line);

}  // namespace kelvane
