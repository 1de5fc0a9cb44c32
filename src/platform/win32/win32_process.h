// The running program on Windows: the folder of its executable, and ending it at once.
#pragma once
#include <string>

#include "platform/process.h"

namespace kelvane {

class Win32Process final : public Process {
 public:
  // The folder of the running executable (GetModuleFileNameA), without the trailing
  // backslash: "C:" for a program in the root of drive C, so that the folder, '\' and a name
  // make a full path.
  std::string ProgramFolder() override;
  char PathSeparator() const override { return '\\'; }

  // Flushes the C and C++ standard streams and ends the process with ExitProcess, running no
  // destructors, exit handlers or unload handler of the program.
  [[noreturn]] void EndProgram(int status) override;

  // Windows starts programs without a notification protocol: there is nothing to tell.
  void NotifyService(const std::string&) override {}
  int WatchdogIntervalMs() override { return 0; }
};

// The folder part of a Windows path: everything before its last '\' or '/', empty when the
// path has neither.
std::string WindowsFolderOfPath(const std::string& path);

}  // namespace kelvane
