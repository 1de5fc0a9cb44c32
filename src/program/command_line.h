// The program's command line:
//   kelvane [--ini PATH] [--headless] [--check] [--keys uinput] [--version] [--help].
#pragma once
#include <string>
#include <vector>

namespace kelvane {

struct CommandLine {
  std::string iniPath;  // empty: the INI file beside the program
  bool headless = false;
  bool check = false;
  bool keysThroughUinput = false;  // --keys uinput: keys through the kernel's keyboard
  bool version = false;
  bool help = false;
  std::string error;    // not empty when the arguments could not be understood
};

// Reads the arguments after the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The text of --help.
std::string UsageText();

}  // namespace kelvane
