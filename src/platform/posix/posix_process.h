// The running program on a POSIX system: the folder of its executable, and ending it at once.
#pragma once
#include <string>

#include "platform/process.h"

namespace kelvane {

class PosixProcess final : public Process {
 public:
  // The folder of /proc/self/exe, the executable actually running (links resolved), without a
  // trailing slash ("/" for an executable in the root). When the link cannot be read, the
  // current working folder, where a program started by hand usually sits.
  std::string ProgramFolder() override;

  // Flushes the C and C++ standard streams and ends the process with the status, running no
  // destructors, exit handlers or unload handler.
  [[noreturn]] void EndProgram(int status) override;

  // A datagram to the socket that NOTIFY_SOCKET names (a path, or "@" for an abstract name),
  // as systemd's notification protocol has it.
  void NotifyService(const std::string& state) override;

  // Half of WATCHDOG_USEC, when WATCHDOG_PID is unset or names this process.
  int WatchdogIntervalMs() override;
};

// The folder part of an absolute path: everything before its last slash, "/" when that is
// the root, empty when the path has no slash.
std::string FolderOfPath(const std::string& path);

}  // namespace kelvane
