// The [Settings] values, typed: written only by LoadSettings at start-up (the listening
// commands read just the port's two keys, in LoadListenConfiguration), read-only to the rest
// of the program from then on.
#pragma once
#include <cstdint>
#include <string>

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

struct Settings {
  int16_t iComPort = 0;
  std::string sComDevice;  // device path to open instead of the default for iComPort
  int16_t iInterMsgDelay = 0;
  bool bSetVisible = false;
  bool bSetMinimized = false;
  int16_t iContention = 0;
  int16_t iSwitchedLine = 0;
  int16_t iUrgentRebootId = 0;
  int16_t iAppForegroundId = 0;
  bool bForceForegroundOnEvent = false;
  // The idle time as written in the INI file (shown as it was written), and the whole
  // minutes it converts to, rounded a half to the even neighbour, from which the idle
  // countdown starts again.
  std::string vIdleTime;
  int16_t iIdleMinutes = 0;
  std::string sAppCaption;   // caption of the target window, empty for none
  std::string sAppClass;     // class of the target window, empty for any
  std::string sMediaPlayer;  // the media player to control (MPRIS name after its prefix), empty for any
};

}  // namespace kelvane
