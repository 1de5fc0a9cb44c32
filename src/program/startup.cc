// Start-up, unload, About and Exit.
#include "program/startup.h"

#include "buslink/com_port.h"
#include "buslink/contention.h"
#include "program/receive_path.h"
#include "program/settings.h"
#include "program/idle_countdown.h"
#include "program/simulate.h"
#include "messages/message_table.h"
#include "state/kelvane.h"
#include "version.h"

namespace kelvane {

std::string DefaultIniPath(Process& process) { return process.ProgramFolder() + "/KELVANE.INI"; }

std::string AboutText() {
  return "    Kelvane\r\n"
         "Written by the Kelvane developers\r\n"
         "                  V " +
         std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + " Rev " +
         std::to_string(kVersionRevision);
}

std::string VersionCaption(const std::string& designCaption) {
  return designCaption + " V" + std::to_string(kVersionMajor) + "." +
         std::to_string(kVersionMinor) + "." + std::to_string(kVersionRevision);
}

void ConnectHandlers(Kelvane& form) {
  form.Timer_EvalMsec->SetOnTick([&form] { OnTimerEvalMsec(form); });
  form.Timer_Refresh->SetOnTick([&form] { OnTimerRefresh(form); });
  form.TmrShutDown->SetOnTick([&form] { OnTmrShutDown(form); });
  form.MsgDetectTimer->SetOnTick([&form] { OnMsgDetectTimer(form); });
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

  view.SetCaption(VersionCaption("Kelvane"));                    // 1
  form.iLoopsPerMs = EvalMsec(form);                             // 2
  form.oIniFile.SetPath(iniPath);                                // 3
  LoadSettings(form);                                            // 4
  LoadIBusIds(form);                                             // 5
  for (const IBusMsgDef& def : form.IBusMsgs) {                  // 6
    int position = view.ComboAdd(def.sName);
    view.ComboSetItemData(position, def.iId);
  }
  form.MsgDetectTimer->SetEnabled(false);                        // 7
  // Modes other than Soft and CTS/RTS accept a negative delay; their gap timer never runs.
  form.MsgDetectTimer->SetInterval(form.iInterMsgDelay < 0 ? 0 : form.iInterMsgDelay);
  form.bBusIdle = true;                                          // 8
  form.TmrShutDown->SetEnabled(false);                           // 9
  form.TmrShutDown->SetInterval(60000);
  ReloadShutCountDown(form);                                     // 10
  if (form.iContention == 0) OnMsgDetectTimer(form);             // 11
  OnTimerRefresh(form);                                          // 12
  InitComPort(form, form.iComPort);                              // 13
  OpenComPort(form);                                             // 14
  view.SetLabel(StatusLabel::SerialPort, "COM" + std::to_string(form.iComPort));  // 15
  SetSwitchedLine(form, false);                                  // 16
  if (form.bSetVisible) view.SetVisible(true);                   // 17
  if (form.bSetMinimized) view.SetMinimized(true);               // 18
}

void FormUnload(Kelvane& form) { CloseComPort(form); }

}  // namespace kelvane
