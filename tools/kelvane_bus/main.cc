// kelvane-bus: a virtual bus on a pseudo-terminal, so a configuration can be tried at the desk.
#include <sys/prctl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kelvane_bus/bus_options.h"
#include "kelvane_bus/bus_session.h"
#include "kelvane_bus/device_link.h"
#include "kelvane_bus/pseudo_terminal.h"
#include "kelvane_bus/stop_signals.h"

// Sets up the virtual bus, runs one session and returns its status. The replay is loaded before
// the pseudo-terminal and the link are made, so an unreadable file ends the program without
// leaving a path behind. Status 2 means bad arguments or replay, 1 a failed device or link.
int main(int argc, char** argv) {
  using namespace kelvane;
  BusOptions options;
  std::string error;
  if (!ParseBusOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
    std::fprintf(stderr, "kelvane-bus: %s\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(BusUsage().c_str(), stdout);
    return 0;
  }
  sigset_t waitMask;
  InstallStopSignals(&waitMask);
  // Wake-ups as close to the planned byte times as the kernel allows.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

  PseudoTerminal terminal;
  // The session keeps references to both arguments, so they must outlive it.
  BusSession session(options, terminal);
  if (!options.replayFile.empty() && !session.LoadReplay(&error)) {
    std::fprintf(stderr, "kelvane-bus: %s\n", error.c_str());
    return 2;
  }
  if (!terminal.Create(&error)) {
    std::fprintf(stderr, "kelvane-bus: cannot make the pseudo-terminal: %s\n", error.c_str());
    return 1;
  }
  if (!options.linkPath.empty() &&
      !MakeDeviceLink(options.linkPath, terminal.DevicePath(), &error)) {
    std::fprintf(stderr, "kelvane-bus: %s\n", error.c_str());
    return 1;
  }
  std::printf("device: %s\n", terminal.DevicePath().c_str());
  // Flushed so that a program reading this through a pipe learns the path before Run starts
  // waiting.
  std::fflush(stdout);
  int status = session.Run(waitMask);
  if (!options.linkPath.empty()) RemoveDeviceLink(options.linkPath, terminal.DevicePath());
  return status;
}
