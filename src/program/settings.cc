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
  std::string name = ReadText(form.oIniFile, key, "");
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
  // The only writer of the settings: the rest of the program reads them.
  Settings& settings = form.settings;
  form.oIniFile.SetSection(kSettings);

  settings.bSetVisible = ReadBool(form, "SetVisible", "True");
  settings.bSetMinimized = ReadBool(form, "SetMinimized", "True");
  form.run.bLogMode = ReadBool(form, "LogMode", "False") && settings.bSetVisible;

  settings.iComPort = ReadInt16(form, "ComPort", "-1");
  if (settings.iComPort < 0) form.ConfigError("ERROR ! No valid COM port in ");
  settings.sComDevice = ReadText(form.oIniFile, "ComDevice", "");

  settings.iContention = ReadInt16(form, "ContentionManagement", "0");
  if (settings.iContention < kContentionSoft || settings.iContention > kContentionDsr) {
    form.ConfigError("ERROR ! Invalid contention management value in ");
  }
  form.platform.view.SetLabel(StatusLabel::ContentionMgt, ContentionName(settings.iContention));

  // Mode CTS/RTS asks for a delay; in mode Soft the gap timer marks the bus idle again, and
  // without a valid interval the bus would never count as idle. The other modes do not use it.
  settings.iInterMsgDelay = ReadInt16(form, "InterMsgDelay", "-1");
  if ((settings.iContention == kContentionSoft || settings.iContention == kContentionCtsRts) &&
      settings.iInterMsgDelay < 0) {
    form.ConfigError("ERROR ! No valid inter message delay in ");
  }

  settings.iSwitchedLine = ReadInt16(form, "SwitchedLine", "0");
  if (settings.iSwitchedLine < kSwitchedNone || settings.iSwitchedLine > kSwitchedDtr) {
    form.ConfigError("ERROR ! Invalid switched line value in ");
  }

  settings.vIdleTime = ReadText(form.oIniFile, "IBusIdleTime", "-1");
  auto idleMinutes = TextToNumber(settings.vIdleTime);
  if (!idleMinutes) ReportBadValue(form, "IBusIdleTime", settings.vIdleTime);
  if (*idleMinutes < 0) form.ConfigError("ERROR ! No valid IBus idle time in ");
  // Converted once, here, to the whole minutes the countdown starts from: they must fit.
  const std::optional<int16_t> wholeMinutes = TextToInt16(settings.vIdleTime);
  if (!wholeMinutes) ReportBadValue(form, "IBusIdleTime", settings.vIdleTime);
  settings.iIdleMinutes = *wholeMinutes;

  settings.sAppCaption = ReadText(form.oIniFile, kAppCaptionKey, "");
  settings.sAppClass = ReadText(form.oIniFile, kAppClassKey, "");
  settings.sMediaPlayer = ReadText(form.oIniFile, "MediaPlayer", "");
  if (HasAppWindowTarget(settings) && wait == TargetWindowWait::Wait) {
    WaitForAppWindow(form, settings.sAppCaption);
  }

  form.run.bProcessEvents = ReadBool(form, "ProcessEvents", "False");

  settings.iUrgentRebootId = ReadMessageName(form, "UrgentReboot");
  if (settings.iUrgentRebootId < 0) form.ConfigError("ERROR ! No valid Urgent Reboot IBus id in ");

  settings.bForceForegroundOnEvent = ReadBool(form, "AppForceForeGroundOnEvent", "False");

  settings.iAppForegroundId = ReadMessageName(form, "AppForceForeground");
  if (settings.iAppForegroundId < 0) form.ConfigError("ERROR ! No valid App Foreground IBus id in ");
}

}  // namespace kelvane
