// Starting programs on Windows with CreateProcessW, and seeing them end without blocking.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/program_launcher.h"

namespace kelvane {

class Pump;
class Timer;

class Win32ProgramLauncher final : public ProgramLauncher {
 public:
  // How often the programs still running are looked at, in milliseconds.
  static constexpr int kReapIntervalMs = 100;

  // The timer ticks through `pump`, only while a started program runs.
  explicit Win32ProgramLauncher(Pump& pump);
  ~Win32ProgramLauncher() override;

  // CreateProcessW with the words quoted into one command line (the INI's text read as UTF-8
  // or the ANSI code page), the null device as standard input and this program's standard
  // error, where it has one, as the output. The program is looked up as CreateProcess does
  // (the own folder, the system folders, the PATH). A failure gives the system's message.
  std::string Start(const std::vector<std::string>& words, OnEnd onEnd) override;

  // SearchPathW for the name with ".exe" added when it has no extension: the folders of the
  // PATH, after the current folder and the system folders (CreateProcess also looks in the
  // program's own folder first).
  std::string Locate(const std::string& program) override;

  // The programs started and not yet seen to end.
  size_t Running() const { return children_.size(); }

 private:
  struct Child {
    void* process;
    OnEnd onEnd;
  };
  void Reap();

  std::unique_ptr<Timer> timer_;
  std::vector<Child> children_;
};

}  // namespace kelvane
