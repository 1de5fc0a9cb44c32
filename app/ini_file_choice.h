// The INI file the program reads: the one --ini names, with its full path also for a
// relative one, or the first that exists on the search path (IniSearchPath).
#pragma once
#include <string>

#include "program/command_line.h"

namespace kelvane {

struct IniChoice {
  std::string path;     // the full path, also when nothing is there
  std::string problem;  // why it cannot be read, as the system says; empty when it can
};

IniChoice ChooseIniFile(const CommandLine& line);

}  // namespace kelvane
