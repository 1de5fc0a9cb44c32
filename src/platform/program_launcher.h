// Starting other programs for a definition's actions, and hearing how they ended.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace kelvane {

class ProgramLauncher {
 public:
  virtual ~ProgramLauncher() = default;

  // How a started program ended: empty when it exited with status 0, else "exit N" or
  // "signal N". Run on the user-interface thread, in a later pump pass.
  using OnEnd = std::function<void(const std::string& failure)>;

  // Starts the program words[0] (searched on the PATH when it names no folder) with every
  // word as one argument, never through a shell. Its standard input is the null device, its
  // output goes to this program's standard error. Never waits for it: it is reaped when it
  // ends, and onEnd (when set) is told how. Returns empty when it started, else why not
  // ("No such file or directory"); onEnd then never runs. `words` must not be empty.
  virtual std::string Start(const std::vector<std::string>& words, OnEnd onEnd) = 0;

  // Where Start would find `program`: the file it would run, or empty when there is none.
  // A name without a folder is searched as Start searches it.
  virtual std::string Locate(const std::string& program) = 0;
};

}  // namespace kelvane
