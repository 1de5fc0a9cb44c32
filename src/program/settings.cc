// Reading and checking [Settings].
#include "program/settings.h"

#include "state/config_values.h"
#include "config/conversions.h"
#include "host/target_window.h"
#include "messages/message_table.h"
#include "state/kelvane.h"

namespace kelvane {
namespace {

constexpr const char* kSettings = "Settings";

// The id value of the message named by `key` in [Settings], -1 for an empty or missing
// name; the section is "Settings" again afterwards.
int16_t ReadMessageName(Kelvane& form, const char* key) {
  std::string name = ReadText(form, key, "");
  if (name.empty()) return -1;
  int16_t id = LookUpMessageId(form, name);
  form.oIniFile.SetSection(kSettings);
  return id;
}

}  // namespace

const char* ContentionName(int mode) {
  static const char* const kNames[] = {"Soft", "CTS/RTS", "Ring", "CTS", "CD", "DSR"};
  return (mode >= 0 && mode <= 5) ? kNames[mode] : "";
}

const char* const kAppCaptionKey = "AppCaptionSendEventTo";
const char* const kAppClassKey = "AppClassSendEventTo";

void LoadSettings(Kelvane& form, TargetWindowWait wait) {
  form.oIniFile.SetSection(kSettings);

  form.bSetVisible = ReadBool(form, "SetVisible", "True");
  form.bSetMinimized = ReadBool(form, "SetMinimized", "True");
  form.bLogMode = ReadBool(form, "LogMode", "False") && form.bSetVisible;

  form.iComPort = ReadInt16(form, "ComPort", "-1");
  if (form.iComPort < 0) form.ConfigError("ERROR ! No valid COM port in ");
  form.sComDevice = ReadText(form, "ComDevice", "");

  form.iContention = ReadInt16(form, "ContentionManagement", "0");
  if (form.iContention < kContentionSoft || form.iContention > kContentionDsr) {
    form.ConfigError("ERROR ! Invalid contention management value in ");
  }
  form.platform.view.SetLabel(StatusLabel::ContentionMgt, ContentionName(form.iContention));

  // Mode CTS/RTS asks for a delay; in mode Soft the gap timer marks the bus idle again, and
  // without a valid interval the bus would never count as idle. The other modes do not use it.
  form.iInterMsgDelay = ReadInt16(form, "InterMsgDelay", "-1");
  if ((form.iContention == kContentionSoft || form.iContention == kContentionCtsRts) &&
      form.iInterMsgDelay < 0) {
    form.ConfigError("ERROR ! No valid inter message delay in ");
  }

  form.iSwitchedLine = ReadInt16(form, "SwitchedLine", "0");
  if (form.iSwitchedLine < kSwitchedNone || form.iSwitchedLine > kSwitchedDtr) {
    form.ConfigError("ERROR ! Invalid switched line value in ");
  }

  form.vIdleTime = ReadText(form, "IBusIdleTime", "-1");
  auto idleMinutes = TextToNumber(form.vIdleTime);
  if (!idleMinutes) ReportBadValue(form, "IBusIdleTime", form.vIdleTime);
  if (*idleMinutes < 0) form.ConfigError("ERROR ! No valid IBus idle time in ");
  // Every reload converts it to whole minutes: it must fit.
  if (!TextToInt16(form.vIdleTime)) ReportBadValue(form, "IBusIdleTime", form.vIdleTime);

  form.sAppCaption = ReadText(form, kAppCaptionKey, "");
  form.sAppClass = ReadText(form, kAppClassKey, "");
  form.sMediaPlayer = ReadText(form, "MediaPlayer", "");
  if (HasAppWindowTarget(form) && wait == TargetWindowWait::Wait) {
    WaitForAppWindow(form, form.sAppCaption);
  }

  form.bProcessEvents = ReadBool(form, "ProcessEvents", "False");

  form.iUrgentRebootId = ReadMessageName(form, "UrgentReboot");
  if (form.iUrgentRebootId < 0) form.ConfigError("ERROR ! No valid Urgent Reboot IBus id in ");

  form.bForceForegroundOnEvent = ReadBool(form, "AppForceForeGroundOnEvent", "False");

  form.iAppForegroundId = ReadMessageName(form, "AppForceForeground");
  if (form.iAppForegroundId < 0) form.ConfigError("ERROR ! No valid App Foreground IBus id in ");
}

}  // namespace kelvane
