// The program's command line:
//   kelvane [--ini PATH] [--headless] [--check [--strict]] [--keys uinput] [--version] [--help],
// the listening commands --monitor [--record FILE] and --learn NAME with [--device PATH],
// and --send FRAME|NAME.
#pragma once
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kelvane {

// The system the program runs on: it decides which options there are and what --help says.
enum class HostSystem { kLinux, kWindows };

struct CommandLine {
  std::string iniPath;  // empty: the INI file found on the search path
  bool headless = false;
  bool check = false;
  bool strict = false;  // with check: any warning makes the status 1
  bool keysThroughUinput = false;  // --keys uinput: keys through the kernel's keyboard
  bool version = false;
  bool help = false;
  bool monitor = false;     // print the bus traffic
  std::string learnName;    // not empty: learn the frames of this button
  std::string recordPath;   // with monitor: write the traffic for replaying
  std::string devicePath;   // with monitor or learn: the device instead of the configured one
  std::string sendText;     // not empty: hand this frame or definition name to the running Kelvane
  std::string error;    // not empty when the arguments could not be understood
  HostSystem system = HostSystem::kLinux;  // the system the arguments were read for
};

// Reads the arguments after the program name. On Windows "/?" is --help too, and --keys is
// refused: there the keystrokes always go through the window system.
CommandLine ParseCommandLine(const std::vector<std::string>& args,
                             HostSystem system = HostSystem::kLinux);

// The text of --help, with the options and the places of the INI file of `system`.
std::string UsageText(HostSystem system = HostSystem::kLinux);

// The answer to a command line that ends at once: a bad one (its message and the usage on
// `err`, status 2), --help (the usage on `out`, 0) or --version ("kelvane" and the version on
// `out`, 0). Nothing when the program is to run.
std::optional<int> AnswerAtOnce(const CommandLine& line, std::ostream& out, std::ostream& err);

}  // namespace kelvane
