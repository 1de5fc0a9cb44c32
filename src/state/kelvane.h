// The main-window object: owner of everything for the program's lifetime. It holds the
// application state in groups, each owned by the code that writes it (the settings, the
// run-time state, the message table, the idle countdown, the bus link), with the system's
// own variable names inside them; the INI reader, the timers that are no group's own, the
// callbacks and the seams it was built with. Subsystems take the groups they work on; only
// those that need most of it (the dispatcher, start-up, loading) take the whole Kelvane&.
// It knows none of them: the program layer connects the timers, the port and the window to
// their handlers (ConnectHandlers) once the object is made.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/inifile.h"
#include "platform/platform.h"
#include "state/bus_link.h"
#include "state/idle_countdown_state.h"
#include "state/msg_table.h"
#include "state/run_state.h"
#include "state/settings.h"

namespace kelvane {

struct Kelvane {
  explicit Kelvane(const Platform& platform);
  Kelvane(const Kelvane&) = delete;
  Kelvane& operator=(const Kelvane&) = delete;

  Platform platform;

  Settings settings;
  RunState run;
  MsgTable table;
  IdleCountdown countdown;
  BusLink link;

  cInifile oIniFile;

  // The calibration's timer (disabled, 1000 ms at design time); the window's other three
  // timers are the idle countdown's.
  std::unique_ptr<Timer> Timer_EvalMsec;
  // Telling a service manager that watches the program that its event loop runs.
  std::unique_ptr<Timer> TmrWatchdog;

  // The message box of a configuration error, then the program ends: the message is
  // followed directly by the INI file's path.
  [[noreturn]] void ConfigError(const std::string& message);
  // Run with the message (without the path) after its box, before the program ends; the
  // configuration check adds how to mend it. Empty: nothing.
  std::function<void(const std::string& message)> onConfigError;
  // Run once when start-up begins to wait for the target window because it does not exist
  // yet. Empty: nothing.
  std::function<void()> onWaitingForWindow;
  // Run by the unload handler after the port is closed (the control channel stops). Empty:
  // nothing.
  std::function<void()> onUnload;
  // Run when the port has been opened again after its device was lost (the frames sent at
  // start-up go again). Empty: nothing.
  std::function<void()> onPortBack;

  // The periodic sends of the definitions with "SendEvery": each one's timer, whether one of
  // its sends waits for a free bus, and the sends that fell due during such waits and were
  // skipped. Made once, when start-up has finished.
  struct PeriodicSend {
    size_t position = 0;  // in IBusMsgs
    std::unique_ptr<Timer> timer;
    bool waiting = false;
    int64_t skipped = 0;
  };
  std::vector<PeriodicSend> periodicSends;

  // A modal box with the caption "Kelvane".
  MsgBoxAnswer Box(const std::string& text, MsgBoxIcon icon, MsgBoxButtons buttons);
};

// A modal box with the caption "Kelvane", for code that holds the view but not the form.
MsgBoxAnswer ShowBox(View& view, const std::string& text, MsgBoxIcon icon, MsgBoxButtons buttons);

// The exit status of a program ended by a configuration error.
constexpr int kExitConfigError = 1;

}  // namespace kelvane
