// The listening commands of the program: kelvane --monitor and kelvane --learn NAME. They
// open the port as the program does and never write to it.
#pragma once
#include <string>

#include "commands/command_line.h"

namespace kelvane {

// Runs --monitor or --learn on `iniPath` (not read when `iniFound` is false: the device
// then comes from --device alone). Returns the exit status.
int RunListening(const CommandLine& line, const std::string& iniPath, bool iniFound, int argc,
                 char** argv);

}  // namespace kelvane
