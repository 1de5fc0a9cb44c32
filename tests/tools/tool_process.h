// Runs one of the helper programs as a test would use it from a shell: its standard output
// and error read line by line with time limits, its standard input fed or closed, signals sent.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kelvane {

class ToolProcess {
 public:
  enum class Stream { kOut, kErr };

  ToolProcess() = default;
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;
  // Kills the program if it still runs.
  ~ToolProcess();

  // Starts argv[0] with the arguments, in this environment with `extraEnvironment`
  // ("NAME=value") set over it. False when it cannot be started.
  bool Start(const std::vector<std::string>& argv,
             const std::vector<std::string>& extraEnvironment = {});

  // The next line of the stream, without its line break; nullopt after `timeout` or at the
  // end of the stream.
  std::optional<std::string> ReadLine(Stream stream, std::chrono::milliseconds timeout);

  // Reads lines until one contains `part`; returns it, or nullopt after `timeout`. The lines
  // passed over are kept in Seen().
  std::optional<std::string> WaitForLine(Stream stream, const std::string& part,
                                         std::chrono::milliseconds timeout);
  const std::vector<std::string>& Seen(Stream stream) const;

  void WriteInput(const std::string& text);
  void CloseInput();
  void Signal(int signal);

  // The exit status once the program has ended, or nullopt after `timeout`; -signal when a
  // signal ended it.
  std::optional<int> Wait(std::chrono::milliseconds timeout);

 private:
  struct Pipe {
    int fd = -1;
    std::string buffer;
    std::vector<std::string> seen;
  };
  Pipe& Of(Stream stream) { return stream == Stream::kOut ? out_ : err_; }

  pid_t pid_ = -1;
  int pidFd_ = -1;
  int input_ = -1;
  Pipe out_, err_;
};

}  // namespace kelvane
