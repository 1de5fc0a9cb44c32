// The termination signals as stop requests: self-pipe handler and posting thread.
#include "platform/posix/posix_stop_requests.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace kelvane {
namespace {

constexpr int kWatchedSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The write end of the pipe of the started watcher, -1 when none is started. Read by the
// handler, which may run on any thread at any moment: a lock-free atomic is safe there.
std::atomic<int> gPipeWrite{-1};
static_assert(std::atomic<int>::is_always_lock_free);

struct sigaction gPrevious[sizeof kWatchedSignals / sizeof kWatchedSignals[0]];

// Async-signal-safe: one write to a non-blocking pipe, errno preserved. When the pipe is full
// the program already has a stack of termination requests queued, and this one is dropped.
void OnTerminationSignal(int signal) {
  const int savedErrno = errno;
  const int fd = gPipeWrite.load();
  if (fd >= 0) {
    const unsigned char number = static_cast<unsigned char>(signal);
    ssize_t ignored = write(fd, &number, 1);
    (void)ignored;
  }
  errno = savedErrno;
}

}  // namespace

PosixStopRequests::~PosixStopRequests() { Stop(); }

bool PosixStopRequests::Start(Pump& pump, std::function<void()> onSignal, std::string* error) {
  std::string unused;
  if (error == nullptr) error = &unused;
  if (thread_.joinable()) {
    *error = "the signal watcher is already started";
    return false;
  }
  int expected = -1;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    *error = std::string("cannot make the signal pipe: ") + std::strerror(errno);
    return false;
  }
  int stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stopFd < 0) {
    *error = std::string("cannot make the stop event: ") + std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (!gPipeWrite.compare_exchange_strong(expected, fds[1])) {
    *error = "another signal watcher is started";
    close(fds[0]);
    close(fds[1]);
    close(stopFd);
    return false;
  }
  pump_ = &pump;
  onSignal_ = std::move(onSignal);
  readFd_ = fds[0];
  writeFd_ = fds[1];
  stopFd_ = stopFd;

  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // other blocking calls of the program carry on
  for (size_t i = 0; i < sizeof kWatchedSignals / sizeof kWatchedSignals[0]; ++i) {
    sigaction(kWatchedSignals[i], &action, &gPrevious[i]);
  }
  thread_ = std::thread([this] { Run(); });
  return true;
}

void PosixStopRequests::Stop() {
  if (!thread_.joinable()) return;
  for (size_t i = 0; i < sizeof kWatchedSignals / sizeof kWatchedSignals[0]; ++i) {
    sigaction(kWatchedSignals[i], &gPrevious[i], nullptr);
  }
  gPipeWrite = -1;
  uint64_t one = 1;
  ssize_t ignored = write(stopFd_, &one, sizeof one);
  (void)ignored;
  thread_.join();
  close(readFd_);
  close(writeFd_);
  close(stopFd_);
  readFd_ = writeFd_ = stopFd_ = -1;
  pump_ = nullptr;
  onSignal_ = nullptr;
}

void PosixStopRequests::Run() {
  for (;;) {
    pollfd fds[2] = {{readFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Signals that came before the stop request are still posted.
    if (fds[0].revents & POLLIN) {
      unsigned char numbers[64];
      ssize_t count = read(readFd_, numbers, sizeof numbers);
      for (ssize_t i = 0; i < count; ++i) pump_->Post(onSignal_);
      continue;
    }
    if (fds[1].revents != 0) return;
  }
}

}  // namespace kelvane
