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
  form.Timer_EvalMsec->SetOnTick([&form] { OnTimerEvalMsec(form.run, *form.Timer_EvalMsec); });
  form.countdown.Timer_Refresh->SetOnTick(
      [&form] { OnTimerRefresh(form.countdown, form.platform.view); });
  form.countdown.TmrShutDown->SetOnTick([&form] { OnTmrShutDown(form); });
  form.countdown.MsgDetectTimer->SetOnTick(
      [&form] { OnMsgDetectTimer(form.countdown, form.run, form.platform.pump); });
  form.link.TmrReconnect->SetOnTick([&form] { OnTmrReconnect(form); });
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
  form.run.iLoopsPerMs = EvalMsec(form.run, *form.Timer_EvalMsec, form.platform.pump);
  form.oIniFile.SetPath(iniPath);
  // A service manager must not take the wait for the front end for a hung start-up.
  form.onWaitingForWindow = [&form] { ReportReadyWhileWaiting(form); };
  LoadSettings(form);  // waits for the target window when one is configured
  form.onWaitingForWindow = nullptr;
  LoadIBusIds(form);
  // Which player played last counts for Media=, so the players are followed from now on.
  for (const IBusMsgDef& def : form.table.IBusMsgs) {
    if (def.media) {
      form.platform.media.Follow();
      break;
    }
  }

  // The message list, with each definition's id value as its item data.
  for (const IBusMsgDef& def : form.table.IBusMsgs) {
    int position = view.ComboAdd(def.sName);
    view.ComboSetItemData(position, def.iId);
  }

  // The inter-message gap timer, stopped until traffic starts it. Modes other than Soft and
  // CTS/RTS accept a negative delay; their gap timer never runs.
  const Settings& settings = form.settings;
  IdleCountdown& countdown = form.countdown;
  countdown.MsgDetectTimer->SetEnabled(false);
  countdown.MsgDetectTimer->SetInterval(settings.iInterMsgDelay < 0 ? 0 : settings.iInterMsgDelay);
  form.run.bBusIdle = true;

  // The idle countdown: loaded, running in mode Soft only, and shown.
  countdown.TmrShutDown->SetEnabled(false);
  countdown.TmrShutDown->SetInterval(60000);
  ReloadShutCountDown(countdown, settings);
  if (settings.iContention == kContentionSoft) {
    OnMsgDetectTimer(countdown, form.run, form.platform.pump);
  }
  OnTimerRefresh(countdown, view);

  // The serial port, and the switched line low.
  InitComPort(settings, form.platform, settings.iComPort);
  OpenComPort(form.link, form.platform);
  view.SetLabel(StatusLabel::SerialPort, ComPortLabel(settings, form.link));
  SetSwitchedLine(settings, form.link, form.platform, false);

  // The window, as the settings say.
  if (settings.bSetVisible) view.SetVisible(true);
  if (settings.bSetMinimized) view.SetMinimized(true);
}

namespace {

// Says READY=1 with the status, once, and from then on feeds the watchdog of a manager that
// watches the program; later calls say only the status.
void ReportReadyWith(Kelvane& form, const std::string& status) {
  if (form.run.bReadyReported) {
    form.platform.process.NotifyService(status);
    return;
  }
  form.run.bReadyReported = true;
  form.platform.process.NotifyService("READY=1\n" + status);
  const int watchdogMs = form.platform.process.WatchdogIntervalMs();
  if (watchdogMs > 0) {
    form.TmrWatchdog->SetInterval(std::min(watchdogMs, 32767));
    form.TmrWatchdog->SetEnabled(true);
  }
}

}  // namespace

void ReportReadyWhileWaiting(Kelvane& form) {
  const Settings& settings = form.settings;
  ReportReadyWith(form, "STATUS=waiting for " +
                            AppWindowDescription(settings.sAppCaption, settings.sAppClass) + " (" +
                            AppWindowKeys(settings.sAppCaption, settings.sAppClass) + ")");
}

void ReportReady(Kelvane& form) {
  ReportReadyWith(form, ComPortServiceStatus(form.settings, form.link, form.platform.serial));
}

void FormUnload(Kelvane& form) {
  CloseComPort(form.platform.serial);
  if (form.onUnload) form.onUnload();
}

void EndOnStopRequest(Kelvane& form) {
  FormUnload(form);
  form.platform.process.EndProgram(form.run.iExitStatus);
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
