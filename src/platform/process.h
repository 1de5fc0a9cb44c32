// The running program: where it lives, ending it at once, and what it tells a service manager
// that started it.
#pragma once
#include <string>

namespace kelvane {

class Process {
 public:
  virtual ~Process() = default;

  // The folder of the program's executable, without a trailing separator.
  virtual std::string ProgramFolder() = 0;

  // The character that separates a folder from the names in it: '/' on POSIX systems,
  // '\\' on Windows.
  virtual char PathSeparator() const { return '/'; }

  // Ends the program at once with the exit status: no unload handler runs. Output already
  // written is flushed.
  [[noreturn]] virtual void EndProgram(int status) = 0;

  // Tells the service manager that started the program, if one did, how it is: lines such as
  // "READY=1", "STATUS=text", "WATCHDOG=1". Does nothing without one.
  virtual void NotifyService(const std::string& state) = 0;

  // How often the service manager wants to hear "WATCHDOG=1", in milliseconds; 0 when it
  // does not watch the program.
  virtual int WatchdogIntervalMs() = 0;
};

}  // namespace kelvane
