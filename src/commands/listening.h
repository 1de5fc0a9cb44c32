// The listening commands, kelvane --monitor and kelvane --learn NAME, over the seams: the
// port opened as the program opens it and never written to, the frames reported until a stop
// request, the output's end or the device's loss ends the run (the port's kCommEvDeviceLost).
// Each program supplies its own stop requests.
#pragma once
#include <functional>
#include <ostream>
#include <string>

#include "commands/command_line.h"

namespace kelvane {

struct Kelvane;
class FileSystem;

struct ListeningRun {
  std::string iniPath;
  bool iniFound = false;             // false: the device comes from --device alone
  std::ostream* out = nullptr;       // the frames (--monitor) or the proposal (--learn)
  std::ostream* err = nullptr;       // what the user is told
  FileSystem* files = nullptr;       // where the recording is written
  // Installs the program's stop requests (signals, the console's Ctrl+C); each calls onStop.
  std::function<void(std::function<void()> onStop)> watchStopRequests;
};

// Runs --monitor (recording to line.recordPath when given) or --learn (line.learnName) on
// form's platform until it ends; returns the exit status: 0 for a monitor stopped, whose
// output can no longer be written or whose device went away, the learner's own status (1
// when stopped or its output closed), 1 when the port cannot be opened or the
// recording cannot be written (it is the INI file, or a write or sync failed: the run ends
// at the failure, with the file's path and the reason on err).
int RunListeningOn(Kelvane& form, const CommandLine& line, const ListeningRun& run);

}  // namespace kelvane
