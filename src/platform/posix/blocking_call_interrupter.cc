// Waking a thread out of a blocking call with a private signal.
#include "platform/posix/blocking_call_interrupter.h"

#include <signal.h>

namespace kelvane {
namespace {

// The handler only has to exist: its delivery is what makes the blocked call return EINTR.
void IgnoreWake(int) {}

void InstallWakeHandler() {
  struct sigaction action {};
  action.sa_handler = IgnoreWake;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the interrupted call must return
  sigaction(BlockingCallInterrupter::WakeSignal(), &action, nullptr);
}

}  // namespace

int BlockingCallInterrupter::WakeSignal() { return SIGRTMIN + 6; }

BlockingCallInterrupter::BlockingCallInterrupter() {
  static std::once_flag installed;
  std::call_once(installed, InstallWakeHandler);
}

void BlockingCallInterrupter::Enter() {
  sigset_t wake;
  sigemptyset(&wake);
  sigaddset(&wake, WakeSignal());
  pthread_sigmask(SIG_UNBLOCK, &wake, nullptr);
  std::lock_guard<std::mutex> lock(mutex_);
  waiter_ = pthread_self();
  waiting_ = true;
}

void BlockingCallInterrupter::Leave() {
  std::lock_guard<std::mutex> lock(mutex_);
  waiting_ = false;
}

void BlockingCallInterrupter::Interrupt() {
  // Holding the mutex keeps the waiter between Enter and Leave, so the thread is alive.
  std::lock_guard<std::mutex> lock(mutex_);
  if (waiting_) pthread_kill(waiter_, WakeSignal());
}

}  // namespace kelvane
