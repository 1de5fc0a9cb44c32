// Stop signals.
#include "kelvane_bus/stop_signals.h"

#include <initializer_list>

namespace kelvane {
namespace {

// The handler only sets this flag, which StopRequested reads; nothing here clears it, so a stop
// stays requested.
volatile sig_atomic_t stopRequested = 0;

void OnStop(int) { stopRequested = 1; }

}  // namespace

void InstallStopSignals(sigset_t* waitMask) {
  sigset_t stops;
  sigemptyset(&stops);
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    sigaddset(&stops, signal);
    sigaction(signal, &action, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, nullptr);
  sigprocmask(SIG_BLOCK, &stops, waitMask);
  // The saved mask may already block these signals if the process inherited it so; waiting with it
  // would then hold stops back.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigdelset(waitMask, signal);
}

bool StopRequested() { return stopRequested != 0; }

}  // namespace kelvane
