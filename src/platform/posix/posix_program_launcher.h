// Starting programs on a POSIX system with posix_spawnp, and reaping them without blocking:
// on Linux each child's pidfd is watched through the pump, so nothing wakes until a child
// ends; where there is no pidfd (another system, an old kernel) a timer looks at the children
// while one runs.
#pragma once
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/program_launcher.h"

namespace kelvane {

class Pump;
class Timer;

class PosixProgramLauncher final : public ProgramLauncher {
 public:
  // How often the children without a pidfd are looked at, in milliseconds.
  static constexpr int kReapIntervalMs = 100;

  // The pidfds are watched and the reaping timer ticks through `pump`; the timer only while
  // a child without a pidfd runs.
  explicit PosixProgramLauncher(Pump& pump);
  ~PosixProgramLauncher() override;

  // posix_spawnp with the null device as standard input and standard output joined to
  // standard error. A program that cannot be executed is reported here (the error's text).
  std::string Start(const std::vector<std::string>& words, OnEnd onEnd) override;

  // A name with a slash when it is an executable file; else the first executable file of
  // that name in the folders of PATH (the system's default path when PATH is not set), as
  // posix_spawnp searches.
  std::string Locate(const std::string& program) override;

  // The children started and not yet reaped.
  size_t Running() const { return children_.size(); }

 private:
  struct Child {
    pid_t pid;
    OnEnd onEnd;
    int pidfd = -1;  // readable once the child has ended; -1 where there is none
    int watch = 0;   // the pump's watch of pidfd
  };
  // Reaps, with a non-blocking waitpid for each own child, those that have ended.
  void Reap();

  Pump& pump_;
  std::unique_ptr<Timer> timer_;
  std::vector<Child> children_;
};

}  // namespace kelvane
