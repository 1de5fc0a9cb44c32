// The running program: where it lives, and ending it at once.
#pragma once
#include <string>

namespace kelvane {

class Process {
 public:
  virtual ~Process() = default;

  // The folder of the program's executable, without a trailing separator.
  virtual std::string ProgramFolder() = 0;

  // Ends the program at once with the exit status: no unload handler runs. Output already
  // written is flushed.
  [[noreturn]] virtual void EndProgram(int status) = 0;
};

}  // namespace kelvane
