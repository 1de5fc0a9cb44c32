// The main-window object's construction and its two message-box helpers.
#include "state/kelvane.h"

#include <cstdlib>

namespace kelvane {

Kelvane::Kelvane(const Platform& seams)
    : platform(seams),
      oIniFile(seams.profiles),
      Timer_EvalMsec(seams.pump.CreateTimer("Timer_EvalMsec")),
      Timer_Refresh(seams.pump.CreateTimer("Timer_Refresh")),
      TmrShutDown(seams.pump.CreateTimer("TmrShutDown")),
      MsgDetectTimer(seams.pump.CreateTimer("MsgDetectTimer")),
      TmrReconnect(seams.pump.CreateTimer("TmrReconnect")),
      TmrWatchdog(seams.pump.CreateTimer("TmrWatchdog")) {
  Timer_EvalMsec->SetInterval(1000);
  Timer_Refresh->SetInterval(5000);
  Timer_Refresh->SetEnabled(true);
  TmrShutDown->SetEnabled(true);
  MsgDetectTimer->SetEnabled(true);
}

void Kelvane::ConfigError(const std::string& message) {
  iExitStatus = kExitConfigError;
  Box(message + oIniFile.Path(), MsgBoxIcon::Error, MsgBoxButtons::Ok);
  if (onConfigError) onConfigError(message);
  platform.process.EndProgram(kExitConfigError);
  std::abort();  // EndProgram does not return; this keeps the promise if one ever did
}

MsgBoxAnswer Kelvane::Box(const std::string& text, MsgBoxIcon icon, MsgBoxButtons buttons) {
  return platform.view.MessageBox(text, "Kelvane", icon, buttons);
}

}  // namespace kelvane
