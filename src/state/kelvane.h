// The main-window object: owner of everything for the program's lifetime. It holds the
// application state with the system's own variable names, the INI reader, the message
// table with its index, the timers and the seams it was built with. Subsystems work on
// it in place through free functions that take a Kelvane&. It knows none of them: the
// program layer connects the timers, the port and the window to their handlers
// (ConnectHandlers) once the object is made.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/inifile.h"
#include "state/ibus_msg_def.h"
#include "state/match_plan.h"
#include "platform/platform.h"

namespace kelvane {

// The bus contention modes, the values of iContention ("ContentionManagement").
enum ContentionMode : int16_t {
  kContentionSoft = 0,    // traffic seen on the received bytes; the gap timer marks idle
  kContentionCtsRts = 1,  // the bus is free while the probe sees no CTS change
  kContentionRing = 2,    // ... no ring-indicator change
  kContentionCts = 3,     // ... no CTS change
  kContentionCd = 4,      // ... no CD change
  kContentionDsr = 5,     // ... no DSR change
};

// The values of iSwitchedLine ("SwitchedLine").
enum SwitchedLineKind : int16_t { kSwitchedNone = 0, kSwitchedRts = 1, kSwitchedDtr = 2 };

// The id value of the message that the idle countdown dispatches.
constexpr int16_t kIdleMessageId = 1;

struct Kelvane {
  explicit Kelvane(const Platform& platform);
  Kelvane(const Kelvane&) = delete;
  Kelvane& operator=(const Kelvane&) = delete;

  Platform platform;

  // Settings, set once by LoadSettings.
  int16_t iComPort = 0;
  int16_t iInterMsgDelay = 0;
  bool bSetVisible = false;
  bool bSetMinimized = false;
  int16_t iContention = 0;
  int16_t iSwitchedLine = 0;
  int16_t iUrgentRebootId = 0;
  int16_t iAppForegroundId = 0;
  bool bForceForegroundOnEvent = false;
  std::string vIdleTime;
  std::string sComDevice;   // device path to open instead of the default for iComPort
  std::string sAppCaption;  // caption of the target window, empty for none
  std::string sAppClass;    // class of the target window, empty for any
  std::string sMediaPlayer;  // the media player to control (MPRIS name after its prefix), empty for any

  // Run-time state.
  bool bLogMode = false;
  bool bProcessEvents = false;
  int32_t hAppWnd = 0;
  // The status the program ends with when a signal ends it: that of a configuration error
  // once one is being reported, so that a service manager sees the failure.
  int iExitStatus = 0;
  // Whether the service manager that started the program has heard READY=1: while start-up
  // waits for the target window, or once start-up has finished.
  bool bReadyReported = false;
  int32_t iLoopsPerMs = 0;
  bool bBusIdle = false;
  int16_t iShutCountDown = 0;
  // Mode Soft: the time of the last received byte on the pump's clock, from which the
  // inter-message gap counts; while the gap timer waits out the rest of a gap, iGapTimerFullMs
  // keeps its full interval (0 while it runs that interval).
  int64_t iLastByteUs = INT64_MIN / 2;
  int iGapTimerFullMs = 0;
  // vIdleTime converted, and the text it was converted from, so that the countdown's reload
  // at every received byte does not convert it again.
  std::string sIdleTimeConverted;
  std::optional<int16_t> iIdleMinutes;

  // The serial link: the state the switched line was last driven to (so that a port opened
  // again drives it the same), whether the port's device is lost, and the wait before the
  // next attempt to open it again.
  bool bSwitchedLineHigh = false;
  bool bPortLost = false;
  int iReconnectMs = 0;

  cInifile oIniFile;

  std::vector<IBusMsgDef> IBusMsgs;
  IdIndexTable IdIndex{};
  MatchPlan matchPlan;

  // The four timers of the window, with their design-time state.
  std::unique_ptr<Timer> Timer_EvalMsec;  // disabled, 1000 ms
  std::unique_ptr<Timer> Timer_Refresh;   // enabled, 5000 ms
  std::unique_ptr<Timer> TmrShutDown;     // enabled, 0 ms (does not tick)
  std::unique_ptr<Timer> MsgDetectTimer;  // enabled, 0 ms (does not tick)
  // Opening a lost or missing serial device again; disabled until one is lost.
  std::unique_ptr<Timer> TmrReconnect;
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

  // The definition that IdIndex designates for an id value (0 to 255).
  IBusMsgDef& ById(int16_t id) { return IBusMsgs[IdIndex[static_cast<uint8_t>(id)]]; }
  // The definition with the id value `id` (the one IdIndex designates), or null when no
  // definition has it: IdIndex then designates the first definition, whatever its id value.
  IBusMsgDef* FindById(int16_t id) {
    if (id < 0 || id > 255 || IBusMsgs.empty()) return nullptr;
    IBusMsgDef& def = ById(id);
    return def.iId == id ? &def : nullptr;
  }
};

// The exit status of a program ended by a configuration error.
constexpr int kExitConfigError = 1;

}  // namespace kelvane
