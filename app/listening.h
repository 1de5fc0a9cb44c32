// The listening commands on Linux, kelvane --monitor and kelvane --learn NAME: the
// implementations of the seams they use.
#pragma once
#include "commands/command_line.h"
#include "commands/ini_search.h"

namespace kelvane {

// Runs --monitor or --learn on `ini`. Returns the exit status.
int RunListening(const CommandLine& line, const IniChoice& ini, int argc, char** argv);

}  // namespace kelvane
