// The main-window object's construction and its two message-box helpers.
#include "state/kelvane.h"

#include <cstdlib>

namespace kelvane {

Kelvane::Kelvane(const Platform& seams)
    : platform(seams),
      oIniFile(seams.profiles) {
  // Made in this order, the window's timers first, as they have always been.
  Timer_EvalMsec = seams.pump.CreateTimer("Timer_EvalMsec");
  countdown.Timer_Refresh = seams.pump.CreateTimer("Timer_Refresh");
  countdown.TmrShutDown = seams.pump.CreateTimer("TmrShutDown");
  countdown.MsgDetectTimer = seams.pump.CreateTimer("MsgDetectTimer");
  link.TmrReconnect = seams.pump.CreateTimer("TmrReconnect");
  TmrWatchdog = seams.pump.CreateTimer("TmrWatchdog");
  Timer_EvalMsec->SetInterval(1000);
  countdown.Timer_Refresh->SetInterval(5000);
  countdown.Timer_Refresh->SetEnabled(true);
  countdown.TmrShutDown->SetEnabled(true);
  countdown.MsgDetectTimer->SetEnabled(true);
}

void Kelvane::ConfigError(const std::string& message) {
  run.iExitStatus = kExitConfigError;
  Box(message + oIniFile.Path(), MsgBoxIcon::Error, MsgBoxButtons::Ok);
  if (onConfigError) onConfigError(message);
  platform.process.EndProgram(kExitConfigError);
  std::abort();  // EndProgram does not return; this keeps the promise if one ever did
}

MsgBoxAnswer Kelvane::Box(const std::string& text, MsgBoxIcon icon, MsgBoxButtons buttons) {
  return ShowBox(platform.view, text, icon, buttons);
}

MsgBoxAnswer ShowBox(View& view, const std::string& text, MsgBoxIcon icon, MsgBoxButtons buttons) {
  return view.MessageBox(text, "Kelvane", icon, buttons);
}

}  // namespace kelvane
