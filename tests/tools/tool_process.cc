// Running a helper program from a test.
#include "tool_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

// Runs a child program with its standard streams on pipes, so that a test can feed it, read its
// lines within time limits and collect its exit status. Start sets up the pid and the pipe ends
// that the other methods use. Output is read only inside ReadLine, which WaitForLine calls
// repeatedly, and each line returned is also kept for Seen. Once Wait has reaped the child, pid_
// is -1 and neither Signal nor the destructor touches that pid again.
extern char** environ;

namespace kelvane {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero because poll takes a negative timeout as waiting forever.
int MillisecondsLeft(Clock::time_point end) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

ToolProcess::~ToolProcess() {
  if (pid_ > 0) {
    // SIGKILL cannot be caught, so the blocking waitpid that reaps the child does not depend on
    // its cooperation.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {pidFd_, input_, out_.fd, err_.fd}) {
    if (fd >= 0) close(fd);
  }
}

bool ToolProcess::Start(const std::vector<std::string>& argv,
                        const std::vector<std::string>& extraEnvironment) {
  int in[2], out[2], err[2];
  // Close-on-exec keeps the original ends out of the child; dup2 clears the flag on its three
  // copies. A child holding the write end of its own input would never see it end.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> environment(extraEnvironment);
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    // The name keeps its '=', so an extra "DISPLAY=:5" replaces "DISPLAY=:0" but not "DISPLAYS=1".
    std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& extra : extraEnvironment) replaced |= extra.rfind(name, 0) == 0;
    if (!replaced) environment.push_back(std::move(entry));
  }
  std::vector<char*> env;
  for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  // posix_spawn does not search PATH, so argv[0] must be a path to the program. It returns an
  // error number, zero on success.
  int result = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  // The child's ends must be closed here: while this process held a write end, reading the output
  // would never reach its end.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  input_ = in[1];
  out_.fd = out[0];
  err_.fd = err[0];
  if (result != 0) {
    pid_ = -1;
    return false;
  }
  pidFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  return true;
}

std::optional<std::string> ToolProcess::ReadLine(Stream stream,
                                                 std::chrono::milliseconds timeout) {
  Pipe& pipe = Of(stream);
  Clock::time_point end = Clock::now() + timeout;
  for (;;) {
    // The buffer is searched before polling, so lines that came in one read are handed out one by
    // one, even after the pipe has closed or the time is up.
    size_t newline = pipe.buffer.find('\n');
    if (newline != std::string::npos) {
      std::string line = pipe.buffer.substr(0, newline);
      pipe.buffer.erase(0, newline + 1);
      pipe.seen.push_back(line);
      return line;
    }
    if (pipe.fd < 0) return std::nullopt;
    pollfd wait{pipe.fd, POLLIN, 0};
    int ready = poll(&wait, 1, MillisecondsLeft(end));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char chunk[4096];
    ssize_t size = read(pipe.fd, chunk, sizeof chunk);
    if (size <= 0) {
      close(pipe.fd);
      pipe.fd = -1;
      if (!pipe.buffer.empty()) pipe.buffer += '\n';  // the last line had no break
      // Another round returns a last unfinished line from the buffer; after that the closed fd
      // gives nullopt.
      continue;
    }
    pipe.buffer.append(chunk, static_cast<size_t>(size));
  }
}

std::optional<std::string> ToolProcess::WaitForLine(Stream stream, const std::string& part,
                                                    std::chrono::milliseconds timeout) {
  // One deadline covers all the lines read. Lines that do not match are consumed and remain only
  // in Seen.
  Clock::time_point end = Clock::now() + timeout;
  for (;;) {
    std::optional<std::string> line = ReadLine(
        stream, std::chrono::milliseconds(MillisecondsLeft(end)));
    if (!line) return std::nullopt;
    if (line->find(part) != std::string::npos) return line;
  }
}

const std::vector<std::string>& ToolProcess::Seen(Stream stream) const {
  return stream == Stream::kOut ? out_.seen : err_.seen;
}

void ToolProcess::WriteInput(const std::string& text) {
  if (input_ >= 0) (void)!write(input_, text.data(), text.size());
}

void ToolProcess::CloseInput() {
  if (input_ >= 0) close(input_);
  // Marks the input as closed, so later calls to WriteInput and CloseInput do nothing.
  input_ = -1;
}

void ToolProcess::Signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

std::optional<int> ToolProcess::Wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return std::nullopt;
  if (pidFd_ >= 0) {
    // A pidfd becomes readable when the process ends, which gives the wait a time limit that
    // waitpid lacks.
    pollfd wait{pidFd_, POLLIN, 0};
    if (poll(&wait, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
  }
  int status = 0;
  if (waitpid(pid_, &status, pidFd_ >= 0 ? 0 : WNOHANG) != pid_) return std::nullopt;
  pid_ = -1;
  // Negative, so a death by SIGKILL gives -9 and cannot be mistaken for an exit status, which is 0
  // to 255.
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace kelvane
