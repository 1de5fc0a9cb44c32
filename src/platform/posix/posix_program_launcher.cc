// Only the own children are waited for, each by its pid: a toolkit or a library may have
// children of its own, which a waitpid(-1) would take from it.
#include "platform/posix/posix_program_launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/pump.h"
#include "platform/timer.h"

// Starts programs and collects their exit statuses without blocking. Start records each child and
// has its end noticed through a pidfd watched by the pump or, where none can be had, through a
// repeating timer. Both lead to Reap, which asks after each recorded child, forgets the ended ones
// and then calls their handlers. The list of children has no lock, so Start, Reap and the
// destructor must not run at the same time.
extern char** environ;

namespace kelvane {
namespace {

// A descriptor that becomes readable when the process `pid` ends (Linux 5.3 and later), or -1.
int OpenPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  const long fd = syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
  }
#else
  (void)pid;
#endif
  return -1;
}

}  // namespace

PosixProgramLauncher::PosixProgramLauncher(Pump& pump)
    : pump_(pump), timer_(pump.CreateTimer("ProgramReaper")) {
  timer_->SetInterval(kReapIntervalMs);
  timer_->SetOnTick([this] { Reap(); });
}

// Children still running are neither ended nor waited for, and their handlers are not called. Each
// watch goes before its descriptor is closed, as the number may be reused at once.
PosixProgramLauncher::~PosixProgramLauncher() {
  for (const Child& child : children_) {
    if (child.pidfd < 0) continue;
    pump_.UnwatchReadable(child.watch);
    close(child.pidfd);
  }
}

// `words` needs at least the program's name, as argv[0] is what gets looked up. When the returned
// text is not empty, nothing was recorded and onEnd is never called.
std::string PosixProgramLauncher::Start(const std::vector<std::string>& words, OnEnd onEnd) {
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Standard output becomes a copy of standard error, so a child's output cannot mix into what
  // this program writes to its own standard output.
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  // The child starts with the default signal mask and dispositions, whatever the program's
  // own threads block or ignore.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  const int result = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (result != 0) return std::strerror(result);

  Child child{pid, std::move(onEnd)};
  child.pidfd = OpenPidfd(pid);
  if (child.pidfd >= 0) {
    child.watch = pump_.WatchReadable(child.pidfd, [this] { Reap(); });
  } else if (!timer_->Enabled()) {
    timer_->SetEnabled(true);
  }
  children_.push_back(std::move(child));
  return "";
}

// A name with a slash is checked as it stands, without PATH. An empty PATH entry means the current
// folder: with "/bin::/opt", "x" is tried as /bin/x, ./x and /opt/x.
std::string PosixProgramLauncher::Locate(const std::string& program) {
  auto runnable = [](const std::string& path) {
    struct stat info {};
    // The type is checked as well because folders usually pass X_OK too.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
  };
  if (program.find('/') != std::string::npos) return runnable(program) ? program : "";
  const char* path = std::getenv("PATH");
  const std::string folders = path ? path : "/bin:/usr/bin";
  size_t start = 0;
  for (;;) {
    const size_t end = folders.find(':', start);
    const std::string folder = folders.substr(start, end == std::string::npos ? end : end - start);
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
    if (runnable(candidate)) return candidate;
    if (end == std::string::npos) return "";
    start = end + 1;
  }
}

void PosixProgramLauncher::Reap() {
  // Ended children move to local lists, paired by index, so a handler that calls Start can add to
  // children_ without disturbing the loops here.
  std::vector<Child> ended;
  std::vector<int> statuses;
  for (size_t i = 0; i < children_.size();) {
    int status = 0;
    const pid_t got = waitpid(children_[i].pid, &status, WNOHANG);
    if (got == 0 || (got < 0 && errno == EINTR)) {
      ++i;
      continue;
    }
    // Ended, or no longer ours to wait for (ECHILD): either way it is gone.
    if (got < 0) status = 0;
    if (children_[i].pidfd >= 0) {
      pump_.UnwatchReadable(children_[i].watch);
      close(children_[i].pidfd);
    }
    ended.push_back(std::move(children_[i]));
    statuses.push_back(status);
    // The next child slides into position i, so i is not advanced here.
    children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  const bool anyWithoutPidfd = std::any_of(children_.begin(), children_.end(),
                                           [](const Child& c) { return c.pidfd < 0; });
  // The timer serves just the children without a pidfd; Start enables it again when another one
  // needs it.
  if (!anyWithoutPidfd) timer_->SetEnabled(false);
  // The handlers run last: one may start a further program.
  for (size_t i = 0; i < ended.size(); ++i) {
    if (!ended[i].onEnd) continue;
    const int status = statuses[i];
    std::string failure;
    // Exit code 3 gives "exit 3" and death by SIGKILL "signal 9". Exit code 0 leaves the text
    // empty, as does the status 0 put in for a child that could not be waited for.
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
      failure = "exit " + std::to_string(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
      failure = "signal " + std::to_string(WTERMSIG(status));
    }
    ended[i].onEnd(failure);
  }
}

}  // namespace kelvane
