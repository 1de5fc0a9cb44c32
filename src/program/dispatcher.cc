// The message dispatcher.
#include "program/dispatcher.h"

#include "buslink/contention.h"
#include "host/keystrokes.h"
#include "host/mod_shut_down.h"
#include "host/pc_actions.h"
#include "host/target_window.h"
#include "state/kelvane.h"

namespace kelvane {

const char* const kLogSeparator =
    "---------------------------------------------------------------------------";

namespace {

constexpr int kLogClearAbove = 1000;

void Log(Kelvane& form, const std::string& line) {
  if (form.run.bLogMode) form.platform.view.LogAdd(line);
}

}  // namespace

void ProcessMsg(Kelvane& form, IBusMsgDef& def) {
  // Urgent reboot: nothing else happens for this message.
  if (def.iId == form.settings.iUrgentRebootId) {
    modShutDown::RebootSystem(form.platform.power, true);
    return;
  }

  // Foreground.
  if (def.iId == form.settings.iAppForegroundId && form.run.hAppWnd > 0) {
    ForceForegroundWindow(form.platform, form.run.hAppWnd);
  }

  // Log header.
  if (form.run.bLogMode) {
    if (form.platform.view.LogCount() > kLogClearAbove) form.platform.view.LogClear();
    form.platform.view.LogAdd("Process Msg " + def.sName + " (" + def.sLabel + ")");
  }

  // Release of a waiting definition.
  if (def.iWaitingId >= 0) {
    Log(form, "Button State - Release Event");
    IBusMsgDef& waiting = form.table.ById(def.iWaitingId);
    // Forget the press before running it: a definition that is its own release (or leads
    // back to itself through a shared id value) would otherwise release itself for ever.
    def.iWaitingId = -1;
    waiting.bButtonState = false;
    ProcessMsg(form, waiting);
    waiting.bButtonState = true;
    return;
  }

  // Deferral until the release message.
  if (def.iReleaseId >= 0) {
    IBusMsgDef& release = form.table.ById(def.iReleaseId);
    if (def.bButtonState) {
      release.iWaitingId = def.iId;
      Log(form, "Button State - Waiting for " + release.sName);
      Log(form, kLogSeparator);
      return;
    }
    release.iWaitingId = -1;
  }

  // Process-events mode; bProcessEvents itself changes only at the close.
  bool newState = form.run.bProcessEvents;
  if (def.iProcessEvents == 1) {
    Log(form, "Process Events enabled");
    SetSwitchedLine(form.settings, form.link, form.platform, true);
    newState = true;
  } else if (def.iProcessEvents == 0) {
    Log(form, "Process Events disabled");
    SetSwitchedLine(form.settings, form.link, form.platform, false);
    newState = false;
  }

  // Action gate.
  if (form.run.bProcessEvents || newState || def.bSystem) {
    // Reply.
    if (def.iReplyId >= 0) {
      IBusMsgDef& reply = form.table.ById(def.iReplyId);
      const std::string bytes = reply.sBytes;
      const bool sent = SendIBusMsg(form.settings, form.run, form.platform, bytes);
      Log(form, (sent ? "Reply was " : "Reply failed ") + reply.sName + " (" + reply.sLabel + ")");
    }
    // Keystrokes.
    if (!def.sKeyboardMap.empty()) {
      // Never to another program than the configured target window.
      const bool sent = ReadyAppWindowForKeys(form.settings, form.run, form.platform) &&
                        SendKeyString(form.platform.keys, form.platform.decodeConfigText,
                                      def.sKeyboardMap);
      Log(form, (sent ? "Keystrokes were " : "Keystrokes failed ") + def.sKeyboardMap);
    }
    // User event: only logged.
    if (def.lUserEvent >= 0) Log(form, "User Event was " + std::to_string(def.lUserEvent));
    // Actions on the PC itself.
    SendDefinitionMedia(form.settings, form.run, form.platform, def);
    RunDefinitionCommand(form.run, form.platform, def);
    RequestDefinitionPower(form.run, form.platform, def);
  }

  // Close.
  form.run.bProcessEvents = newState;
  Log(form, kLogSeparator);
}

}  // namespace kelvane
