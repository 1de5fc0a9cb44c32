// SIGINT, SIGTERM and SIGHUP end kelvane-bus cleanly (its link removed). They are blocked
// except while the main loop waits, so a stop can never slip in between checking for it and
// going to sleep.
#pragma once
#include <signal.h>

namespace kelvane {

// Installs the handlers and blocks the signals; *waitMask is the mask to wait with.
// SIGPIPE is ignored, so a closed standard output is a failed write, not an ending.
void InstallStopSignals(sigset_t* waitMask);

// Whether a stop signal has arrived.
bool StopRequested();

}  // namespace kelvane
