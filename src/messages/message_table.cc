// Loading [IBusIdsDefine], [ID:<name>] and [WMUserEventsDefine] into the message table.
#include "messages/message_table.h"

#include "messages/frame_text.h"

#include <cstdlib>
#include <vector>

#include "base/command_words.h"
#include "messages/action_values.h"
#include "state/config_values.h"
#include "config/conversions.h"
#include "state/kelvane.h"

namespace kelvane {
namespace {

// Fills the message table from the INI file and finds its entries by name. LoadIBusIds walks the
// names in file order, appends an empty definition for each and has LoadIBusMsgDef fill it, which
// hands the last keys to LoadSendKeys and LoadPcActions. All of them share one reader with a
// current section; a lookup in another section moves it, so the section must be set again before
// the next key is read. A configuration error ends the program, so the code after a check relies
// on the value being good.
constexpr const char* kIdsSection = "IBusIdsDefine";
constexpr const char* kUserEventsSection = "WMUserEventsDefine";

std::string ToUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Strips spaces only; a tab at either end stays. Text of nothing but spaces becomes empty, which
// callers treat as a key not set.
std::string TrimSpaces(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace

int16_t LookUpMessageId(Kelvane& form, const std::string& name) {
  form.oIniFile.SetSection(kIdsSection);
  return ReadInt16(form, name, "-1");
}

int PieceValue(std::string_view piece) {
  uint32_t value = 0;  // unsigned, so that a long run of digits wraps instead of overflowing
  bool any = false;
  for (char c : piece) {
    if (c == ' ' || c == '\t') continue;
    int digit = HexDigitValue(c);
    // The first character that is no hex digit ends the value: "1G" gives 1, "G1" gives 0.
    if (digit < 0) break;
    value = value * 16 + static_cast<uint32_t>(digit);
    any = true;
  }
  return any ? static_cast<int>(value) : 0;
}

std::string HexTemplateToBytes(std::string_view msgTemplate) {
  std::string bytes;
  size_t n = msgTemplate.size();
  size_t i = 0;  // 0-based here
  while (i < n) {
    // Spaces count only here, between pieces: "68 04" gives the bytes 68 and 04, but "6 8" gives
    // 06 and 08, because the space is then the second half of a piece.
    if (msgTemplate[i] == ' ') {
      ++i;
      continue;
    }
    bytes.push_back(static_cast<char>(PieceValue(msgTemplate.substr(i, 2))));
    i += 2;
  }
  return bytes;
}

void LoadIBusIds(Kelvane& form) {
  form.oIniFile.SetSection(kIdsSection);
  std::vector<std::string> names;
  int32_t count = 0;
  form.oIniFile.EnumerateCurrentSection(names, count);
  if (count == 0) form.ConfigError("ERROR ! No IBus Ids definition in ");

  // A large table takes a while to load: every kLoadingPassUs the pump makes a pass, so that
  // a request to stop (a signal) is honoured at once rather than after the last definition.
  Pump& pump = form.platform.pump;
  int64_t lastPass = pump.NowUs();
  for (int32_t k = 0; k < count; ++k) {
    if (pump.NowUs() - lastPass >= kLoadingPassUs) {
      pump.Pass();
      lastPass = pump.NowUs();
    }
    const std::string& name = names[k];
    // Set again in each round, because loading the previous definition left the reader in another
    // section.
    form.oIniFile.SetSection(kIdsSection);
    int32_t id = ReadInt32(form, name, "-1");
    // Must come before the load, which uses the id as an index into IdIndex.
    if (id < 0) form.ConfigError("ERROR ! Id " + name + " has no id value in ");
    // The new element has to be last when LoadIBusMsgDef runs, and nothing may be appended during
    // that call: it holds a reference to the element.
    form.table.IBusMsgs.emplace_back();
    LoadIBusMsgDef(form, id, name);
  }
  // A plan built earlier describes the old templates; clearing the flag makes the next
  // MatchIncoming build a new one.
  form.table.matchPlan.built = false;
}

namespace {

// "SendAtStart" and "SendEvery": a definition the program sends by itself. Its template must
// then be one whole frame, since no byte of it can be left to chance.
void LoadSendKeys(Kelvane& form, IBusMsgDef& def) {
  // Reads from the current section without setting it, so the caller must have selected the
  // definition's own section and already read its template.
  def.bSendAtStart = ReadBool(form, "SendAtStart", "False");
  const std::string every = TrimSpaces(ReadText(form.oIniFile, "SendEvery", ""));
  def.iSendEvery = 0;
  if (!every.empty()) {
    int32_t seconds = 0;
    // Four digits are enough for 3600 and keep std::stoi from overflowing. A longer form such as
    // 03600 is refused although its value is in range.
    bool number = every.size() <= 4;
    for (char c : every) number = number && c >= '0' && c <= '9';
    if (number) seconds = std::stoi(every);
    if (!number || seconds < kSendEveryMin || seconds > kSendEveryMax) {
      form.ConfigError("ERROR ! SendEvery=" + every + " of " + def.sName +
                       " is not a number of seconds from 1 to 3600 in ");
    }
    def.iSendEvery = static_cast<int16_t>(seconds);
  }
  // A definition that is not sent by itself may have any template, wildcards included.
  if (!def.bSendAtStart && def.iSendEvery == 0) return;
  const std::string problem = def.sMsgTemplate.empty() ? "it is empty"
                                                        : ParseFrameText(def.sMsgTemplate).error;
  if (!problem.empty()) {
    form.ConfigError("ERROR ! " + def.sName + " is sent by itself (SendAtStart, SendEvery), but its "
                     "MsgTemplate is not a whole frame: " + problem + "; in ");
  }
}

}  // namespace

void LoadIBusMsgDef(Kelvane& form, int32_t id, const std::string& name) {
  const std::string section = "ID:" + name;
  cInifile& ini = form.oIniFile;
  ini.SetSection(section);
  ini.SetDefault("");

  // Checked before IdIndex is written, so that the index stays within 0 to 255.
  if (id > 255) {
    form.ConfigError("ERROR ! Id " + name + " has the id value " + std::to_string(id) +
                     ", above 255, in section [IBusIdsDefine] in ");
  }
  const auto position = static_cast<int32_t>(form.table.IBusMsgs.size() - 1);
  // When two names share an id value, the later one overwrites the entry, so IdIndex leads to the
  // last definition with that id.
  form.table.IdIndex[static_cast<size_t>(id)] = position;
  IBusMsgDef& def = form.table.IBusMsgs.back();

  def.iId = static_cast<int16_t>(id);
  def.sName = name;
  def.iMatchPos = 1;
  def.sReceived.clear();
  def.sLabel = ReadText(form.oIniFile, "Label", "");
  def.sKeyboardMap = ReadText(form.oIniFile, "KeyboardMap", "");
  def.sMsgTemplate = ReadText(form.oIniFile, "MsgTemplate", "");
  // An empty template must not be parsed: its first piece would count as 0 and, with iTemplateLen
  // 0, a single received 00 would complete it.
  if (def.sMsgTemplate.empty()) {
    def.bParse = false;
    def.sBytes.clear();
    def.iTemplateLen = 0;
  } else {
    def.bParse = ReadBool(form, "Parse", "False");
  }
  def.bSystem = ReadBool(form, "System", "False");
  if (!def.sMsgTemplate.empty()) {
    // Upper case comes first, so that "xx" is also found as a wildcard, both here and when the
    // match plan compares pieces with "XX".
    def.sMsgTemplate = ToUpper(def.sMsgTemplate);
    def.sBytes = def.sMsgTemplate.find("XX") != std::string::npos
                     ? std::string()
                     : HexTemplateToBytes(def.sMsgTemplate);
    // Counted in characters, as iMatchPos is. It starts at 1 and grows by 2 per byte: for
    // "680418", length 6, it goes 3, 5, 7 and completes on the third byte.
    def.iTemplateLen = static_cast<int16_t>(def.sMsgTemplate.size());
  }

  std::string replyName = ReadText(form.oIniFile, "ReplyMsgId", "");
  if (replyName.empty()) {
    def.iReplyId = -1;
  } else {
    def.iReplyId = LookUpMessageId(form, replyName);
    if (def.iReplyId < 0) form.ConfigError("ERROR ! Reply Msg ID " + replyName + " not defined in ");
  }

  // The reply lookup may have left the reader in the section of ids.
  ini.SetSection(section);
  std::string eventName = ReadText(form.oIniFile, "AppEventsDefine", "");
  if (eventName.empty()) {
    def.lUserEvent = -1;
  } else {
    ini.SetSection(kUserEventsSection);
    def.lUserEvent = ReadInt32(form, eventName, "-1");
    if (def.lUserEvent < 0) form.ConfigError("ERROR ! WMUserVent " + eventName + " not defined in ");
  }

  def.iWaitingId = -1;

  ini.SetSection(section);
  std::string releaseName = ReadText(form.oIniFile, "ReleaseID", "");
  if (releaseName.empty()) {
    def.iReleaseId = -1;
    def.bButtonState = false;
  } else {
    def.iReleaseId = LookUpMessageId(form, releaseName);
    if (def.iReleaseId < 0) {
      form.ConfigError("ERROR ! Release Msg ID " + releaseName + " not defined in ");
    }
    ini.SetSection(section);
    def.bButtonState = ReadBool(form, "ButtonState", "False");
  }

  ini.SetSection(section);
  std::string processEvents = TrimSpaces(ToUpper(ReadText(form.oIniFile, "ProcessEvents", "")));
  // Three states: 1 enables, 0 disables, and -1 stands for an empty or any other value, which is
  // not reported as an error.
  def.iProcessEvents = processEvents == "ENABLE" ? 1 : processEvents == "DISABLE" ? 0 : -1;

  // Depends on the section set above for ProcessEvents; LoadPcActions sets its own.
  LoadSendKeys(form, def);
  LoadPcActions(form, def, section);
}

namespace {

// The configuration error of a value that `key` does not accept; `accepted` says what it does.
void ReportInvalid(Kelvane& form, const std::string& value, const char* key,
                   const std::string& accepted, const std::string& section) {
  form.ConfigError("ERROR ! Invalid value \"" + value + "\" for " + key + " (" + accepted +
                   ") in section [" + section + "] in ");
}

// `key` of `section` as one of the values that `named` knows; none when it is empty.
template <typename Value>
std::optional<Value> ReadChoice(Kelvane& form, const std::string& section, const char* key,
                                std::optional<Value> (*named)(const std::string&),
                                const char* accepted) {
  form.oIniFile.SetSection(section);
  const std::string text = TrimSpaces(ReadText(form.oIniFile, key, ""));
  const std::optional<Value> value = named(text);
  // An empty value passes without a complaint, so leaving the key out is valid.
  if (!text.empty() && !value) ReportInvalid(form, text, key, accepted, section);
  return value;
}

}  // namespace

void LoadPcActions(Kelvane& form, IBusMsgDef& def, const std::string& section) {
  def.media = ReadChoice(form, section, "Media", MediaCommandNamed, kMediaValuesText);

  form.oIniFile.SetSection(section);
  def.sCommand = TrimSpaces(ReadText(form.oIniFile, "Command", ""));
  def.vCommandWords.clear();
  if (!def.sCommand.empty()) {
    auto words = SplitCommandWords(def.sCommand);
    // The tests run in this order because words may hold nothing, and front() needs at least one
    // word. The last one refuses a command whose program name is an empty pair of quotes.
    if (!words || words->empty() || words->front().empty()) {
      ReportInvalid(form, def.sCommand, "Command", "a quote not closed, or no program", section);
    }
    def.vCommandWords = std::move(*words);
  }

  def.power = ReadChoice(form, section, "Power", PowerActionNamed, kPowerValuesText);
}

namespace {

// Compares exactly, letter case included, and the first match wins. The pointer goes into the
// vector, so it holds only until the table grows.
const IBusMsgDef* FindByName(const MsgTable& table, const std::string& name) {
  for (const IBusMsgDef& def : table.IBusMsgs) {
    if (def.sName == name) return &def;
  }
  return nullptr;
}

[[noreturn]] void InvalidName(const Platform& platform, const std::string& name,
                              const char* operation) {
  ShowBox(platform.view,
          "ERROR ! Invalid IBus Msg name " + name + " when calling " + operation + ".",
          MsgBoxIcon::Error, MsgBoxButtons::Ok);
  platform.process.EndProgram(kExitConfigError);
  std::abort();  // EndProgram does not return
}

}  // namespace

int16_t GetIBusMsgIDByName(const MsgTable& table, const Platform& platform,
                           const std::string& name) {
  const IBusMsgDef* def = FindByName(table, name);
  if (!def) InvalidName(platform, name, "GetIBusMsgIDByName");
  return def->iId;
}

int32_t GetIBusMsgIndexByName(const MsgTable& table, const Platform& platform,
                              const std::string& name) {
  const IBusMsgDef* def = FindByName(table, name);
  if (!def) InvalidName(platform, name, "GetIBusMsgIndexByName");
  // With a shared id value this can be another definition than the one found: if positions 2 and 5
  // both have id 7, asking for the name at 2 returns 5.
  return table.IdIndex[static_cast<uint8_t>(def->iId)];
}

}  // namespace kelvane
