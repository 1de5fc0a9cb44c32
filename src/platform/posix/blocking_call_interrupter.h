// Wakes a thread out of a blocking system call that has no timeout and no descriptor to poll
// (waiting for a modem-line change is one). The waiting thread marks the call with Enter and
// Leave; Interrupt sends that thread a private real-time signal whose handler does nothing and
// is installed without SA_RESTART, so the call returns with EINTR.
#pragma once
#include <pthread.h>

#include <mutex>

namespace kelvane {

class BlockingCallInterrupter {
 public:
  // Installs the do-nothing handler for the wake signal, once per process.
  BlockingCallInterrupter();

  // The calling thread is about to block: it becomes the target of Interrupt. Also makes
  // sure the wake signal is not blocked in that thread.
  void Enter();

  // The blocking call has returned: Interrupt no longer signals the thread.
  void Leave();

  // Signals the thread between Enter and Leave, if there is one. A signal that lands just
  // before the call blocks is lost; callers repeat Interrupt until the waiter has gone.
  void Interrupt();

  // The signal used for waking.
  static int WakeSignal();

 private:
  std::mutex mutex_;
  bool waiting_ = false;
  pthread_t waiter_{};
};

}  // namespace kelvane
