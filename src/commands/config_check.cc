// The configuration check.
#include "commands/config_check.h"

#include <algorithm>
#include <vector>

#include "buslink/com_port.h"
#include "base/text_decoding.h"
#include "commands/config_lint.h"
#include "program/settings.h"
#include "messages/action_values.h"
#include "messages/message_table.h"
#include "state/kelvane.h"

namespace kelvane {
namespace {

std::string YesNo(bool value) { return value ? "yes" : "no"; }

// The name of the definition an id value leads to, "-" for none.
std::string NameOf(MsgTable& table, int16_t id) {
  return id < 0 ? "-" : table.ById(id).sName + " (" + std::to_string(id) + ")";
}

// The words of a command, each in brackets, as the program will receive them.
std::string CommandText(const IBusMsgDef& def) {
  if (def.vCommandWords.empty()) return "-";
  std::string text;
  for (const std::string& word : def.vCommandWords) text += (text.empty() ? "[" : " [") + word + "]";
  return text;
}

std::string ProcessEventsText(int16_t mode) {
  return mode == 1 ? "ENABLE" : mode == 0 ? "DISABLE" : "-";
}

// The characters of UTF-8 text, as a terminal lines them up.
size_t Characters(std::string_view utf8) {
  return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The cells as the window shows the INI's text (UTF-8, else Latin-1), in aligned columns.
void PrintTable(std::ostream& out, std::vector<std::vector<std::string>> rows) {
  std::vector<size_t> widths;
  for (auto& row : rows) {
    widths.resize(std::max(widths.size(), row.size()));
    for (size_t c = 0; c < row.size(); ++c) {
      row[c] = DisplayUtf8(row[c]);
      widths[c] = std::max(widths[c], Characters(row[c]));
    }
  }
  for (const auto& row : rows) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      if (c + 1 < row.size()) line += std::string(widths[c] - Characters(row[c]) + 2, ' ');
    }
    out << line << "\n";
  }
}

}  // namespace

int CheckConfiguration(Kelvane& form, const std::string& iniPath, std::ostream& out,
                       std::ostream* hints, bool strict) {
  form.onConfigError = [&form, stream = hints ? hints : &out](const std::string& message) {
    std::string hint = ConfigErrorHint(form.oIniFile, form.platform.serial, message);
    if (!hint.empty()) *stream << hint << std::endl;
  };
  form.oIniFile.SetPath(iniPath);
  LoadSettings(form, TargetWindowWait::Skip);
  LoadIBusIds(form);

  out << "Messages in " << iniPath << "\n\n";
  std::vector<std::vector<std::string>> rows{{"name", "id", "template", "parse", "system", "reply",
                                              "release", "button", "events", "keystrokes",
                                              "user event"}};
  // The actions on the PC get their columns when a definition has one, so that the table
  // of a file without them reads as it always did.
  const bool pcActions = std::any_of(form.table.IBusMsgs.begin(), form.table.IBusMsgs.end(),
                                     [](const IBusMsgDef& def) {
                                       return def.media || def.power || !def.sCommand.empty();
                                     });
  if (pcActions) rows[0].insert(rows[0].end(), {"media", "command", "power"});
  for (IBusMsgDef& def : form.table.IBusMsgs) {
    rows.push_back({def.sName, std::to_string(def.iId), def.sMsgTemplate.empty() ? "-" : def.sMsgTemplate,
                    YesNo(def.bParse), YesNo(def.bSystem), NameOf(form.table, def.iReplyId),
                    NameOf(form.table, def.iReleaseId), YesNo(def.bButtonState),
                    ProcessEventsText(def.iProcessEvents),
                    def.sKeyboardMap.empty() ? "-" : def.sKeyboardMap,
                    def.lUserEvent < 0 ? "-" : std::to_string(def.lUserEvent)});
    if (pcActions) {
      rows.back().insert(rows.back().end(), {def.media ? MediaCommandName(*def.media) : "-",
                                             CommandText(def),
                                             def.power ? PowerActionName(*def.power) : "-"});
    }
  }
  PrintTable(out, rows);

  out << "\nSettings\n\n";
  std::vector<std::vector<std::string>> settings{
      {"SetVisible", YesNo(form.settings.bSetVisible)},
      {"SetMinimized", YesNo(form.settings.bSetMinimized)},
      {"LogMode", YesNo(form.run.bLogMode)},
      {"ComPort", "COM" + std::to_string(form.settings.iComPort)},
      {"ComDevice", form.settings.sComDevice.empty() ? "-" : form.settings.sComDevice},
      {"ContentionManagement",
       std::to_string(form.settings.iContention) + " (" + ContentionName(form.settings.iContention) + ")"},
      {"InterMsgDelay", std::to_string(form.settings.iInterMsgDelay) + " ms"},
      {"SwitchedLine", form.settings.iSwitchedLine == 0   ? "0 (none)"
                       : form.settings.iSwitchedLine == 1 ? "1 (RTS)"
                                                 : "2 (DTR)"},
      {"IBusIdleTime", form.settings.vIdleTime + " mn"},
      {"AppCaptionSendEventTo", form.settings.sAppCaption.empty() ? "-" : form.settings.sAppCaption},
      {"ProcessEvents", YesNo(form.run.bProcessEvents)},
      {"UrgentReboot", NameOf(form.table, form.settings.iUrgentRebootId)},
      {"AppForceForeGroundOnEvent", YesNo(form.settings.bForceForegroundOnEvent)},
      {"AppForceForeground", NameOf(form.table, form.settings.iAppForegroundId)},
  };
  // Like the columns, the newer settings show when they are set.
  if (!form.settings.sAppClass.empty()) {
    settings.insert(settings.begin() + 10, {"AppClassSendEventTo", form.settings.sAppClass});
  }
  if (!form.settings.sMediaPlayer.empty()) settings.push_back({"MediaPlayer", form.settings.sMediaPlayer});
  PrintTable(out, settings);

  std::vector<std::string> warnings = LintConfiguration(form);
  // The serial device, as far as it can be judged without opening it. This is the state of
  // the machine the check runs on, not a fault of the file (the adapter may be plugged into
  // another machine, or later: the program opens it when it appears), so it is a hint.
  if (IsComPortNumber(form.settings.iComPort)) {
    const std::string problem = form.platform.serial.DeviceProblem(ComPortSettings(form.settings));
    if (!problem.empty()) {
      warnings.push_back("hint: [Settings] " +
                         std::string(form.settings.sComDevice.empty() ? "ComPort" : "ComDevice") + ": " +
                         problem);
    }
  }
  out << "\n" << (warnings.empty() ? "No warnings." : "Warnings") << "\n";
  if (!warnings.empty()) out << "\n";
  for (const std::string& line : warnings) out << DisplayUtf8(line) << "\n";
  const bool warned = std::any_of(warnings.begin(), warnings.end(), [](const std::string& line) {
    return line.rfind("warning:", 0) == 0;
  });
  return strict && warned ? 1 : 0;
}

}  // namespace kelvane
