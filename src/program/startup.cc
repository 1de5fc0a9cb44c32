// Start-up, unload, About and Exit.
#include "program/startup.h"

#include <algorithm>

#include "buslink/com_port.h"
#include "buslink/contention.h"
#include "host/target_window.h"
#include "program/receive_path.h"
#include "program/sending.h"
#include "program/settings.h"
#include "program/idle_countdown.h"
#include "program/simulate.h"
#include "messages/message_table.h"
#include "platform/control_channel.h"
#include "state/kelvane.h"
#include "version.h"

namespace kelvane {

std::string DefaultIniPath(Process& process) {
  return process.ProgramFolder() + process.PathSeparator() + "KELVANE.INI";
}

std::string AboutText() {
  return "    Kelvane\r\n"
         "Written by the Kelvane developers\r\n"
         "                  V " +
         std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + " Rev " +
         std::to_string(kVersionRevision);
}

std::string VersionCaption(const std::string& designCaption) {
  return designCaption + " V" + kVersionText;
}

void ConnectHandlers(Kelvane& form) {
  form.Timer_EvalMsec->SetOnTick([&form] { OnTimerEvalMsec(form); });
  form.Timer_Refresh->SetOnTick([&form] { OnTimerRefresh(form); });
  form.TmrShutDown->SetOnTick([&form] { OnTmrShutDown(form); });
  form.MsgDetectTimer->SetOnTick([&form] { OnMsgDetectTimer(form); });
  form.TmrReconnect->SetOnTick([&form] { OnTmrReconnect(form); });
  form.TmrWatchdog->SetOnTick([&form] { form.platform.process.NotifyService("WATCHDOG=1"); });
  form.platform.serial.SetOnEvent([&form](const SerialEvent& event) { OnComm(form, event); });

  ViewHandlers handlers;
  handlers.onSimulate = [&form] { SimulateMessage(form); };
  handlers.onClearLog = [&form] { form.platform.view.LogClear(); };
  handlers.onAbout = [&form] { form.Box(AboutText(), MsgBoxIcon::None, MsgBoxButtons::Ok); };
  // Exit ends at once: no unload handler; the system releases the port with the process.
  handlers.onExit = [&form] { form.platform.process.EndProgram(0); };
  // Closing the window: the port is closed, and with its only window gone the program ends.
  handlers.onUnload = [&form] {
    FormUnload(form);
    form.platform.pump.Quit();
  };
  form.platform.view.SetHandlers(std::move(handlers));
}

void FormLoad(Kelvane& form, const std::string& iniPath) {
  View& view = form.platform.view;

  view.SetCaption(VersionCaption("Kelvane"));
  form.iLoopsPerMs = EvalMsec(form);
  form.oIniFile.SetPath(iniPath);
  // A service manager must not take the wait for the front end for a hung start-up.
  form.onWaitingForWindow = [&form] { ReportReadyWhileWaiting(form); };
  LoadSettings(form);  // waits for the target window when one is configured
  form.onWaitingForWindow = nullptr;
  LoadIBusIds(form);
  // Which player played last counts for Media=, so the players are followed from now on.
  for (const IBusMsgDef& def : form.IBusMsgs) {
    if (def.media) {
      form.platform.media.Follow();
      break;
    }
  }

  // The message list, with each definition's id value as its item data.
  for (const IBusMsgDef& def : form.IBusMsgs) {
    int position = view.ComboAdd(def.sName);
    view.ComboSetItemData(position, def.iId);
  }

  // The inter-message gap timer, stopped until traffic starts it. Modes other than Soft and
  // CTS/RTS accept a negative delay; their gap timer never runs.
  form.MsgDetectTimer->SetEnabled(false);
  form.MsgDetectTimer->SetInterval(form.iInterMsgDelay < 0 ? 0 : form.iInterMsgDelay);
  form.bBusIdle = true;

  // The idle countdown: loaded, running in mode Soft only, and shown.
  form.TmrShutDown->SetEnabled(false);
  form.TmrShutDown->SetInterval(60000);
  ReloadShutCountDown(form);
  if (form.iContention == kContentionSoft) OnMsgDetectTimer(form);
  OnTimerRefresh(form);

  // The serial port, and the switched line low.
  InitComPort(form, form.iComPort);
  OpenComPort(form);
  view.SetLabel(StatusLabel::SerialPort, ComPortLabel(form));
  SetSwitchedLine(form, false);

  // The window, as the settings say.
  if (form.bSetVisible) view.SetVisible(true);
  if (form.bSetMinimized) view.SetMinimized(true);
}

namespace {

// Says READY=1 with the status, once, and from then on feeds the watchdog of a manager that
// watches the program; later calls say only the status.
void ReportReadyWith(Kelvane& form, const std::string& status) {
  if (form.bReadyReported) {
    form.platform.process.NotifyService(status);
    return;
  }
  form.bReadyReported = true;
  form.platform.process.NotifyService("READY=1\n" + status);
  const int watchdogMs = form.platform.process.WatchdogIntervalMs();
  if (watchdogMs > 0) {
    form.TmrWatchdog->SetInterval(std::min(watchdogMs, 32767));
    form.TmrWatchdog->SetEnabled(true);
  }
}

}  // namespace

void ReportReadyWhileWaiting(Kelvane& form) {
  ReportReadyWith(form, "STATUS=waiting for " +
                            AppWindowDescription(form.sAppCaption, form.sAppClass) + " (" +
                            AppWindowKeys(form.sAppCaption, form.sAppClass) + ")");
}

void ReportReady(Kelvane& form) { ReportReadyWith(form, ComPortServiceStatus(form)); }

void FormUnload(Kelvane& form) {
  CloseComPort(form);
  if (form.onUnload) form.onUnload();
}

void EndOnStopRequest(Kelvane& form) {
  FormUnload(form);
  form.platform.process.EndProgram(form.iExitStatus);
}

int RunForm(Kelvane& form, const std::string& iniPath, ControlChannel* control) {
  FormLoad(form, iniPath);
  ReportReady(form);
  StartConfiguredSends(form);
  if (control != nullptr) {
    std::string error;
    if (ServeControlChannel(form, *control, &error)) {
      form.onUnload = [control] { control->Stop(); };
    } else {
      form.platform.view.Notice("kelvane --send cannot reach this program: " + error);
    }
  }
  form.platform.pump.Run();
  return 0;
}

}  // namespace kelvane
