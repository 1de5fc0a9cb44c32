// The program once its main has made the implementations of the seams, the same on every
// system: the window program (also --headless and --check) and the listening commands
// (--monitor, --learn NAME). A main only picks the implementations and calls one of these.
#pragma once
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/control_channel.h"
#include "platform/platform.h"
#include "platform/stop_requests.h"
#include "commands/command_line.h"
#include "commands/ini_search.h"

namespace kelvane {

class FileSystem;

// What a main hands to the program.
struct ProgramParts {
  Platform platform;
  FileSystem* files = nullptr;  // where the monitor's recording is written
  StopRequests* stopRequests = nullptr;
  // The stop requests as the user knows them ("signals", "Ctrl+C"), for the warning when they
  // cannot be watched: "kelvane: signals will end the program at once: ...".
  std::string stopRequestsName;
  // Makes the control channel of kelvane --send. Null when there is none here: with *why set
  // the user is told why, with *why empty the program runs without it silently.
  std::function<std::unique_ptr<ControlChannel>(std::string* why)> openControl;
  std::ostream* out = nullptr;  // --check's report, the monitor's frames
  std::ostream* err = nullptr;  // what the user is told
};

// The window program on `ini`: an unreadable file ends it as a configuration error does;
// --check reports on the file and returns; else start-up and the event loop until the window
// is closed, Exit is pressed, a stop request comes (it ends the program the way closing the
// window does) or a configuration error ends it. Returns the exit status.
int RunProgram(const CommandLine& line, const IniChoice& ini, ProgramParts& parts);

// kelvane --monitor or --learn NAME on `ini` (not read when it cannot be: the device then
// comes from --device alone, unless --ini named it, which is a configuration error), until a
// stop request, the output's end or the device's loss. Returns the exit status.
int RunListeningProgram(const CommandLine& line, const IniChoice& ini, ProgramParts& parts);

}  // namespace kelvane
