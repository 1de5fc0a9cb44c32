// The configuration warnings.
#include "commands/config_lint.h"

#include <algorithm>
#include <set>

#include "base/hex_text.h"
#include "buslink/com_port.h"
#include "config/conversions.h"
#include "host/sendkeys.h"
#include "host/target_window.h"
#include "frames/bus_framer.h"
#include "messages/first_match.h"
#include "messages/action_values.h"
#include "messages/message_table.h"
#include "program/settings.h"
#include "state/config_values.h"
#include "state/kelvane.h"

namespace kelvane {
namespace {

// Used to look sections up in the INI file as well as in the text of the warnings.
constexpr const char* kIds = "IBusIdsDefine";
constexpr const char* kSettingsSection = "Settings";

// Names from the INI file are compared through this, so that case does not matter. The lambda
// takes an unsigned char because tolower is undefined for the negative values a plain char can
// have.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Capitals only: with "0a" in a template, the "a" is reported as not being a hex digit and the
// template does not count as clean.
bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

std::string Where(const IBusMsgDef& def) {
  return "[ID:" + def.sName + "] MsgTemplate=" + def.sMsgTemplate;
}

// Whether the template is whole bytes of hex digits or "XX", without spaces: the form the
// matcher compares as meant.
bool Clean(const std::string& t) {
  // An empty template is not clean either, which lets callers take substrings and build frames
  // without a test of their own.
  if (t.empty() || t.size() % 2 != 0) return false;
  for (size_t i = 0; i < t.size(); i += 2) {
    std::string piece = t.substr(i, 2);
    // "XX" has to fill a whole byte; "X1" fails because X is no hex digit.
    if (piece != "XX" && !(IsHexDigit(piece[0]) && IsHexDigit(piece[1]))) return false;
  }
  return true;
}

// Goes from the characters to the meaning: foreign characters, spaces, an odd length, and last,
// for a clean template long enough, the length byte and the checksum. The first three tests do not
// exclude one another, so one template can give several lines.
void LintTemplate(const IBusMsgDef& def, std::vector<std::string>& out) {
  const std::string& t = def.sMsgTemplate;
  if (t.empty()) return;
  std::string bad;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    // An X is accepted only as half of an "XX" that starts at an even position. In "6XX8" the
    // pairs are "6X" and "X8", so its X is reported although two stand side by side. For an odd i
    // the pair starts one character before, which is at least 0.
    bool pairedX = c == 'X' && t.compare(i % 2 == 0 ? i : i - 1, 2, "XX") == 0;
    // A character already in `bad` is skipped, so "GG" reports one G and the message below picks
    // the singular.
    if (IsHexDigit(c) || c == ' ' || pairedX || bad.find(c) != std::string::npos) continue;
    bad += c;
  }
  if (!bad.empty()) {
    out.push_back("warning: " + Where(def) + ": \"" + bad + "\"" +
                  (bad.size() == 1 ? " is not a hex digit" : " are not hex digits") +
                  "; write each byte as two hex digits (0-9, A-F), or XX in the place of a "
                  "whole byte for any value");
  }
  const bool spaces = t.find(' ') != std::string::npos;
  if (spaces && def.bParse) {
    out.push_back("warning: " + Where(def) +
                  ": spaces in a template to be recognised; the received bytes are compared "
                  "with two characters at a time, spaces included, so it never matches as "
                  "meant: write it without spaces");
  } else if (spaces) {
    // Sending skips a space only where a byte would begin.
    for (size_t pos = 0; pos < t.size();) {
      if (t[pos] == ' ') {
        ++pos;
        continue;
      }
      // In "68 0 4" the byte after the first space is read as "0 ", and the warning names
      // character 4. At the end of the text the piece may be a single character, hence the test of
      // its size.
      std::string piece = t.substr(pos, 2);
      if (piece.size() == 2 && piece[1] == ' ') {
        out.push_back("warning: " + Where(def) + ": a space inside the byte \"" + piece +
                      "\" (at character " + std::to_string(pos + 1) +
                      "); write every byte as two digits together");
        // One report is enough: past a split byte the pairs no longer line up with what was meant.
        break;
      }
      pos += 2;
    }
  }
  // With spaces in the template its size says nothing about the number of digits, so this is
  // tested only without them.
  if (!spaces && t.size() % 2 != 0) {
    // The matcher completes a template once fewer than two characters are left, so a last
    // lone digit is never compared, unless it is the only one: then it is the whole piece.
    std::string last(1, t.back());
    // Null stands for the remaining case, a longer template to be recognised, whose last digit is
    // not compared. The other two texts end in "0" so that the digit can be put right behind it:
    // "685" to be sent gives "the byte 05".
    const char* fate = !def.bParse       ? "is sent as the byte 0"
                       : t.size() == 1   ? "is compared as the byte 0"
                                         : nullptr;
    out.push_back("warning: " + Where(def) + ": an odd number of digits (" +
                  std::to_string(t.size()) + "); the last digit, \"" + last + "\", " +
                  (fate ? fate + last : std::string("is never compared")) +
                  (def.bParse && t.size() == 1 ? ", so any byte 0" + last + " received dispatches it"
                                               : std::string()) +
                  ": write whole bytes of two digits");
  }
  // Being clean guarantees that the length byte is "XX" or two hex digits, so the stoi below
  // cannot throw. Fewer than 8 digits, four bytes, are left alone.
  if (!Clean(t) || t.size() < 8) return;
  // A template of a whole frame: its length byte and checksum can be checked. Templates may
  // be parts of frames, so this is a hint only.
  const size_t size = t.size() / 2;
  if (t.compare(2, 2, "XX") != 0) {
    size_t counted = static_cast<size_t>(std::stoi(t.substr(2, 2), nullptr, 16));
    // The length byte counts what follows it, so a whole frame has two bytes more. "6804180A007E"
    // has 6 bytes and a length of 04, which agrees. Without the 7E the hint says that 4 are
    // counted and 3 are there.
    if (counted + 2 != size) {
      out.push_back("hint: " + Where(def) + ": its length byte " + t.substr(2, 2) + " counts " +
                    std::to_string(counted) + " bytes after it, the template has " +
                    std::to_string(size - 2) + "; fine for a part of a frame, wrong for a whole one");
      // When the length is off, the last byte need not be a checksum, so it is not judged.
      return;
    }
  }
  // With a byte left open there is no single checksum to compare with.
  if (t.find("XX") != std::string::npos) return;
  std::string bytes = HexTemplateToBytes(t);
  // For "6804180A007E" the bytes 68, 04, 18, 0A and 00 give 7E, equal to the last byte, so no hint
  // follows.
  uint8_t expected = XorChecksum(std::string_view(bytes).substr(0, bytes.size() - 1));
  // Without the cast a plain char that is signed would turn a checksum of 80 or more into a
  // negative number, which never equals `expected`.
  if (expected != static_cast<uint8_t>(bytes.back())) {
    out.push_back("hint: " + Where(def) + ": its last byte " + t.substr(t.size() - 2) +
                  " is not the frame's checksum " + HexByte(expected) +
                  "; a whole frame ends with the XOR of the bytes before it");
  }
}

// The first byte, in hex, that no template names ("00" when every one is named).
std::string UnnamedByte(const MsgTable& table) {
  // Collects the pairs at even positions. "XX" gets in as well but does no harm, since no byte
  // value is written that way; a last lone digit is left out.
  std::set<std::string> named;
  for (const IBusMsgDef& def : table.IBusMsgs) {
    for (size_t i = 0; i + 1 < def.sMsgTemplate.size(); i += 2) named.insert(def.sMsgTemplate.substr(i, 2));
  }
  for (int v = 0; v < 256; ++v) {
    // The look-up compares text, so HexByte has to write digits in the same case as the templates.
    if (!named.count(HexByte(static_cast<uint8_t>(v)))) return HexByte(static_cast<uint8_t>(v));
  }
  // With all 256 values named there is no neutral byte left, and a sample frame may then match a
  // template through the byte that stands for XX.
  return "00";
}

// The frame a clean template describes, with the byte `any` in place of XX.
std::string SampleFrame(const std::string& t, const std::string& any) {
  std::string hex;
  // With `any` as "01", "68XX18" becomes the bytes 68 01 18. The template must be clean, or the
  // pairs would not be bytes.
  for (size_t i = 0; i < t.size(); i += 2) hex += t.compare(i, 2, "XX") == 0 ? any : t.substr(i, 2);
  return HexTemplateToBytes(hex);
}

// Key names as people write them, and the SendKeys name of each that differs.
struct KeyWord {
  const char* word;  // lower case
  // Null for a modifier that SendKeys has no sign for, such as the Windows key.
  const char* notation;
};
// The words without notation are listed all the same, so that "Win+E" is recognised as a
// combination and warned about, though nothing can be proposed for it.
constexpr KeyWord kModifierWords[] = {{"ctrl", "^"}, {"control", "^"}, {"strg", "^"},
                                      {"alt", "%"},  {"shift", "+"},   {"win", nullptr},
                                      {"super", nullptr}, {"meta", nullptr}, {"cmd", nullptr}};
// Only names that need another spelling are here. A word like "right" is tried in braces by
// KeyNotation, so it needs no entry.
constexpr KeyWord kKeyWords[] = {{"escape", "{ESC}"},     {"return", "{ENTER}"},
                                 {"pageup", "{PGUP}"},    {"pagedown", "{PGDN}"},
                                 {"pgdown", "{PGDN}"},    {"printscreen", "{PRTSC}"},
                                 {"space", "{ }"}};

// Removes spaces only, so "Ctrl + Right" splits into the same words as "Ctrl+Right".
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The notation of a key: a SendKeys key name in braces ("right" gives {RIGHT}), or, after a
// modifier, a single letter or digit; empty when `word` is neither.
std::string KeyNotation(const std::string& word, bool modified) {
  const std::string lower = Lower(word);
  for (const KeyWord& k : kKeyWords) {
    if (lower == k.word) return k.notation;
  }
  if (word.size() == 1) {
    // A letter alone is proper notation for typing it and gives no warning. After a modifier it is
    // meant as a key: "Ctrl+C" becomes "^c".
    return modified && std::isalnum(static_cast<unsigned char>(word[0])) ? lower : std::string();
  }
  // Spaces and punctuation rule a word out as a key name, and also keep braces out of the text put
  // between braces below.
  for (char c : word) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return {};
  }
  std::string braced = "{" + word + "}";
  std::transform(braced.begin(), braced.end(), braced.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // The SendKeys parser decides whether the name exists, so there is no second list of key names
  // here to keep in step: "Right" gives "{RIGHT}", while an ordinary word gives nothing.
  return ParseSendKeys(braced) ? braced : std::string();
}

// Whether a valid key string reads like the name of a key or of a combination ("Enter",
// "Ctrl+Right", "Alt-F4") rather than SendKeys notation, which types such text letter by
// letter. *notation receives what to write instead (empty when there is no such notation,
// as for the Windows key).
bool ReadsLikeAKeyName(const std::string& keys, std::string* notation) {
  // Splits the text at + and -, requires a modifier in every place but the last and a key in the
  // last. "Ctrl+Right" gives the words "Ctrl" and "Right", and from them "^" and "{RIGHT}".
  std::vector<std::string> words;
  size_t begin = 0;
  // Runs one step past the end so that the last word is stored like the others.
  for (size_t i = 0; i <= keys.size(); ++i) {
    if (i < keys.size() && keys[i] != '+' && keys[i] != '-') continue;
    words.push_back(Trim(keys.substr(begin, i - begin)));
    // An empty word means a + or - at an edge or two in a row. "+a" is such a case: it is real
    // notation for Shift with a, not the name of a combination.
    if (words.back().empty()) return false;
    begin = i + 1;
  }
  // From here on a false result can leave part of a notation behind, so callers may use *notation
  // only after true.
  notation->clear();
  bool expressible = true;
  for (size_t w = 0; w + 1 < words.size(); ++w) {
    const KeyWord* modifier = nullptr;
    for (const KeyWord& m : kModifierWords) {
      if (Lower(words[w]) == m.word) modifier = &m;
    }
    // "Volume-Up" ends here: "volume" is no modifier, so it is taken as text to be typed.
    if (!modifier) return false;
    if (modifier->notation) *notation += modifier->notation; else expressible = false;
  }
  const std::string key = KeyNotation(words.back(), words.size() > 1);
  if (key.empty()) return false;
  *notation += key;
  // For "Win+Ctrl+E" the loop has built "^e", which lacks the Windows key. An empty notation
  // avoids proposing a different combination.
  if (!expressible) notation->clear();
  return true;
}

// Compares the keys of [IBusIdsDefine] with the [ID:name] sections in both directions. A key
// without a section and a section without a key are often one misspelt name, which is why the
// first stray section is mentioned in the warnings about missing ones.
void LintNames(cInifile& ini, const MsgTable& table, std::vector<std::string>& out) {
  std::vector<std::string> sections;
  int32_t count = 0;
  ini.EnumerateAllSections(sections, count);
  std::set<std::string> listed;
  for (const IBusMsgDef& def : table.IBusMsgs) listed.insert(Lower(def.sName));
  std::set<std::string> defined;
  std::vector<std::string> strays;
  for (const std::string& section : sections) {
    if (Lower(section).rfind("id:", 0) != 0) continue;
    // Drops the three characters of "ID:", whose case was ignored by the test above.
    std::string name = section.substr(3);
    defined.insert(Lower(name));
    if (!listed.count(Lower(name))) strays.push_back(section);
  }
  for (const IBusMsgDef& def : table.IBusMsgs) {
    if (defined.count(Lower(def.sName))) continue;
    // The definition keeps its own spelling here; lower case serves the comparison alone.
    std::string line = "warning: [" + std::string(kIds) + "] " + def.sName + " has no [ID:" +
                       def.sName + "] section, so it has no template; add the section";
    if (!strays.empty()) line += ", or correct the name of [" + strays.front() + "]";
    out.push_back(line);
  }
  for (const std::string& section : strays) {
    out.push_back("warning: [" + section + "] is not listed in [" + kIds +
                  "], so it is never read; add " + section.substr(3) +
                  "=<id> there, or correct the section's name");
  }
}

// Whether [Settings] has the key, whatever its value.
bool HasSetting(cInifile& ini, const std::string& key) {
  std::vector<std::string> keys;
  int32_t count = 0;
  // The INI object has one current section that the calls share. Setting it here, and in Setting,
  // keeps the result independent of what was read before.
  ini.SetSection(kSettingsSection);
  // Lists the keys instead of reading a value, because a read with a default cannot tell a missing
  // key from one that holds the default.
  ini.EnumerateCurrentSection(keys, count);
  return std::any_of(keys.begin(), keys.end(),
                     [&](const std::string& k) { return Lower(k) == Lower(key); });
}

std::string Setting(cInifile& ini, const std::string& key) {
  ini.SetSection(kSettingsSection);
  return ReadText(ini, key, "");
}

// Settings that load but do not do what they seem to.
void LintSettings(Kelvane& form, std::vector<std::string>& out) {
  const std::string settings = std::string("[") + kSettingsSection + "] ";
  if (!IsComPortNumber(form.settings.iComPort)) {
    SerialSettings first;
    // Serves only to ask the platform for its name of COM1, which the advice quotes as an example.
    first.commPort = 1;
    out.push_back(
        "warning: " + settings + "ComPort=" + std::to_string(form.settings.iComPort) +
        " is not a port from 1 to 5: start-up shows \"Error when opening COM Port. Please "
        "specify a valid COM Port in the IBUS setting.\" and runs without a serial port, so "
        "nothing is received or sent" +
        (form.settings.sComDevice.empty()
             ? "; set ComPort to the n of COMn (COM1 is " +
                   form.platform.serial.DeviceNameFor(first) + ")"
             : ", and ComDevice=" + form.settings.sComDevice +
                   " is not opened either; set ComPort=1 (with ComDevice the number only "
                   "names the port on the status label)"));
  }
  if (form.settings.iContention == kContentionSoft && form.settings.iInterMsgDelay == 0) {
    out.push_back("warning: " + settings +
                  "InterMsgDelay=0: in ContentionManagement=0 (Soft) the gap timer with this "
                  "interval never runs, so once a byte has been received the bus never counts "
                  "as free again: every reply then waits 5 s and is written whether the bus is "
                  "free or not, and the idle countdown stops for good; set the silence in ms "
                  "after which the bus is free, for example InterMsgDelay=20");
  }
  if (!form.settings.bSetVisible) {
    // ReadBool is given no section, so the right one has to be current first. The value decides
    // only how the warning is worded.
    form.oIniFile.SetSection(kSettingsSection);
    const bool logWanted = ReadBool(form, "LogMode", "False");  // it converted at start-up
    out.push_back("warning: " + settings + "SetVisible=False: the window is never shown and " +
                  (logWanted ? "LogMode=True logs nothing" : "nothing can be logged") +
                  ", neither in the window nor on standard output with --headless (logging "
                  "needs SetVisible=True); set SetVisible=True, with SetMinimized=True to keep "
                  "the window out of the way");
  } else if (!HasSetting(form.oIniFile, "SetMinimized")) {
    out.push_back("hint: " + settings +
                  "SetMinimized is not set, and it is True when left out: the window starts "
                  "minimised, out of reach on a desktop without a panel or task bar; set "
                  "SetMinimized=False to open it normally, or SetMinimized=True to keep it so");
  }
  // The idle countdown runs only in mode Soft, and an idle time of 0 never reaches zero.
  if (form.settings.iContention == kContentionSoft && form.settings.iIdleMinutes > 0 &&
      !form.table.FindById(kIdleMessageId)) {
    out.push_back(std::string("warning: [") + kIds +
                  "] no message has the id value 1, the idle message: after IBusIdleTime=" +
                  form.settings.vIdleTime + " minutes of bus silence nothing is dispatched; give the "
                  "message for that moment the id value 1, or set IBusIdleTime=0 when nothing "
                  "is to happen");
  }
}

// Definitions that share the id value of the urgent reboot or of the foreground message:
// the dispatcher picks those out by id value, so each of them does it too.
void LintSharedIds(Kelvane& form, std::vector<std::string>& out) {
  struct Special {
    const char* key;
    int16_t id;
    std::string effect;
  };
  // An id of -1 makes the loop skip the entry. The foreground message gets it when no target
  // window is configured, for then it has nothing to bring forward.
  const Special specials[] = {
      {"UrgentReboot", form.settings.iUrgentRebootId,
       " reboots the PC at once, and does nothing of its own"},
      {"AppForceForeground",
       HasAppWindowTarget(form.settings) ? form.settings.iAppForegroundId : int16_t{-1},
       " also brings " + AppWindowDescription(form.settings.sAppCaption, form.settings.sAppClass) +
           " to the foreground, before its own actions"},
  };
  for (const Special& special : specials) {
    if (special.id < 0) continue;
    // The id value cannot tell the intended definition from one that shares it, so the name is
    // read from the file again.
    const std::string named = Setting(form.oIniFile, special.key);
    for (const IBusMsgDef& def : form.table.IBusMsgs) {
      // With UrgentReboot=Reboot and the lines Reboot=5 and Radio=5, Reboot is passed over by its
      // name and Radio gets the warning.
      if (def.iId != special.id || Lower(def.sName) == Lower(named)) continue;
      out.push_back(std::string("warning: [") + kIds + "] " + def.sName + "=" +
                    std::to_string(def.iId) + " shares the id value of " + special.key + "=" +
                    named + ": whenever " + def.sName + " is dispatched (on its frame, for "
                    "one) it" + special.effect + "; give " + def.sName +
                    " an id value of its own");
    }
  }
}

// Periodic sends go only while event processing is enabled: say so where it never is, or
// not from the start.
void LintPeriodicSends(const RunState& run, const MsgTable& table, std::vector<std::string>& out) {
  if (run.bProcessEvents) return;
  // Settled over the whole table before the warnings start, because the message that enables
  // processing may stand after the one with SendEvery.
  bool enabled = false;
  for (const IBusMsgDef& def : table.IBusMsgs) enabled = enabled || def.iProcessEvents == 1;
  for (const IBusMsgDef& def : table.IBusMsgs) {
    if (def.iSendEvery <= 0) continue;
    const std::string where = "[ID:" + def.sName + "] SendEvery=" + std::to_string(def.iSendEvery);
    if (enabled) {
      out.push_back("hint: " + where + ": event processing starts disabled ([Settings] "
                    "ProcessEvents=False), so this frame is sent only once a message with "
                    "ProcessEvents=Enable has been received");
    } else {
      out.push_back("warning: " + where + ": event processing is never enabled ([Settings] "
                    "ProcessEvents=False, and no message has ProcessEvents=Enable), so this "
                    "frame is never sent; set ProcessEvents=True in [Settings]");
    }
  }
}

// The actions on the PC that load but will not do what they seem to: a program that cannot
// be found, a power request that one frame can set off.
void LintPcActions(const MsgTable& table, ProgramLauncher& programs,
                   std::vector<std::string>& out) {
  for (const IBusMsgDef& def : table.IBusMsgs) {
    const std::string where = "warning: [ID:" + def.sName + "] ";
    if (!def.vCommandWords.empty()) {
      const std::string& program = def.vCommandWords.front();
      // An empty result from Locate means the program was not found. The first word is the
      // program; the rest are its arguments and are not checked.
      if (programs.Locate(program).empty()) {
        // A slash or backslash makes it a path, which is not searched for on the PATH, so the
        // message says something else.
        const bool named = program.find('/') != std::string::npos ||
                           program.find('\\') != std::string::npos;
        out.push_back(where + "Command=" + def.sCommand + ": the program \"" + program + "\" " +
                      (named ? "does not exist or cannot be run"
                             : "is not found on the PATH") +
                      ", so the command would fail to start; install it, or write its full "
                      "path");
      }
    }
    // On the idle message a power action is accepted, as that one is dispatched after a long
    // silence and not by a single frame.
    if (def.power && def.iId != kIdleMessageId) {
      // Indexed by the numeric value of the power action, so the order must follow the
      // enumeration, and a new action needs a text here.
      static const char* const kEffects[] = {"switch the PC off", "suspend the PC",
                                             "restart the PC"};
      out.push_back(where + "Power=" + PowerActionName(*def.power) +
                    " is on a message other than the idle message: one frame of it, perhaps a "
                    "stray one, would " + kEffects[static_cast<int>(*def.power)] +
                    "; put Power= on the message with the id value 1 in [" + kIds +
                    "], which is dispatched after IBusIdleTime minutes of bus silence");
    }
  }
}

}  // namespace

// Expects the settings and the table to be loaded, as CheckConfiguration does before the call. It
// adds lines in a fixed order and changes no configuration. The start of a line matters:
// CheckConfiguration counts those beginning with "warning:" when strict, while "hint:" leaves the
// status at 0.
std::vector<std::string> LintConfiguration(Kelvane& form) {
  std::vector<std::string> out;
  for (const IBusMsgDef& def : form.table.IBusMsgs) LintTemplate(def, out);
  LintNames(form.oIniFile, form.table, out);
  for (const IBusMsgDef& def : form.table.IBusMsgs) {
    if (def.sKeyboardMap.empty()) continue;
    const std::string where = "warning: [ID:" + def.sName + "] KeyboardMap=" + def.sKeyboardMap;
    std::string notation;
    // Validity comes first, since ReadsLikeAKeyName is meant for text that would really be typed.
    if (!ParseSendKeys(def.sKeyboardMap)) {
      out.push_back(where +
                    " is not valid SendKeys notation, so nothing would be typed; check the "
                    "braces, the parentheses and the key names ({RIGHT}, {ENTER}, {F1}...)");
    } else if (ReadsLikeAKeyName(def.sKeyboardMap, &notation)) {
      out.push_back(where + " reads like the name of a key, but it is typed character by "
                    "character as written" +
                    (def.sKeyboardMap.find('+') != std::string::npos
                         ? std::string(" (and a + holds Shift for the key after it)")
                         : std::string()) +
                    "; for the key write " +
                    (notation.empty() ? std::string("it in SendKeys notation (^ Ctrl, % Alt, + "
                                                    "Shift, {NAME} a named key; there is none "
                                                    "for the Windows key)")
                                      : "KeyboardMap=" + notation));
    }
  }
  // Stands for XX in the sample frames below. As no template names this byte, where there is one,
  // a sample does not match a fixed byte of another template by accident.
  const std::string unnamed = UnnamedByte(form.table);
  // Built once for the table and used for each sample.
  const FirstMatchIndex index = BuildFirstMatchIndex(form.table);
  for (size_t d = 0; d < form.table.IBusMsgs.size(); ++d) {
    const IBusMsgDef& def = form.table.IBusMsgs[d];
    // Templates that are only sent cannot be hidden by others, and an unclean one gives no
    // sensible sample frame.
    if (!def.bParse || !Clean(def.sMsgTemplate)) continue;
    // Tries a frame made from the template itself and sees which definition completes first. With
    // "6804" and "680418" in the table, the sample 68 04 18 completes "6804" one byte earlier, so
    // "680418" is reported.
    const int32_t first = FirstToComplete(form.table, index, SampleFrame(def.sMsgTemplate, unnamed));
    // A negative result means that nothing matched; the definition's own index means that it is
    // recognised as intended.
    if (first < 0 || static_cast<size_t>(first) == d) continue;
    const IBusMsgDef& other = form.table.IBusMsgs[static_cast<size_t>(first)];
    out.push_back("warning: " + Where(def) + " can never be recognised: " + Where(other) +
                  " matches its bytes first (an equal template earlier in [IBusIdsDefine], "
                  "or one that is a part of it); make the templates differ");
  }
  if (HasAppWindowTarget(form.settings)) {
    // Named by the keys that are set, as start-up looks it up.
    std::string keys;
    if (!form.settings.sAppCaption.empty()) keys = std::string(kAppCaptionKey) + "=" + form.settings.sAppCaption;
    if (!form.settings.sAppClass.empty()) {
      keys += (keys.empty() ? "" : " and ") + std::string(kAppClassKey) + "=" + form.settings.sAppClass;
    }
    const bool both = !form.settings.sAppCaption.empty() && !form.settings.sAppClass.empty();
    CallResult<WindowHandle> found =
        FindAppWindow(form.settings, form.platform.windows, form.settings.sAppCaption);
    // Three outcomes: the windows could not be looked up at all, which is a warning; no such
    // window is open, a hint, because it may open later; or it was found and nothing is said.
    if (found.failed) {
      out.push_back("warning: [Settings] " + keys + ": there is no display (" +
                    found.error.description +
                    "), so start-up would wait for this window for ever; run with the "
                    "display of the front end, or leave the " + (both ? "keys" : "key") +
                    " empty");
    } else if (found.value == 0) {
      const std::string what =
          form.settings.sAppClass.empty()     ? "no window with this exact caption"
          : form.settings.sAppCaption.empty() ? "no window of this class"
                                     : "no window with this exact caption and class";
      out.push_back("hint: [Settings] " + keys + ": " + what +
                    " is open now; start-up waits until one is");
    }
  }
  LintPcActions(form.table, form.platform.programs, out);
  LintSettings(form, out);
  LintSharedIds(form, out);
  LintPeriodicSends(form.run, form.table, out);
  return out;
}

// Recognises the start-up errors by how their text begins, so a change to the wording of one of
// them needs the same change here. An unknown message gives an empty string, for which
// CheckConfiguration prints nothing.
std::string ConfigErrorHint(cInifile& ini, const SerialPort& port, const std::string& message) {
  // Reads the names from the INI file, so it does not depend on a loaded message table. It leaves
  // [IBusIdsDefine] as the current section.
  auto names = [&ini] {
    std::vector<std::string> keys;
    int32_t count = 0;
    ini.SetSection(kIds);
    ini.EnumerateCurrentSection(keys, count);
    std::string list;
    for (const std::string& key : keys) list += (list.empty() ? "" : ", ") + key;
    return list.empty() ? std::string("(none)") : list;
  };
  auto messageName = [&](const char* key) {
    return "hint: " + std::string(key) + " in [Settings] must name a key of [IBusIdsDefine] (" +
           names() + "); add a message for it there, with its [ID:name] section";
  };
  // Only the beginning is compared, so the rest of the message may vary.
  if (message.rfind("ERROR ! No valid Urgent Reboot IBus id", 0) == 0) return messageName("UrgentReboot");
  if (message.rfind("ERROR ! No valid App Foreground IBus id", 0) == 0) return messageName("AppForceForeground");
  if (message.rfind("ERROR ! No valid COM port", 0) == 0) {
    // The port names of this platform: /dev/ttyS0 on Linux, \\.\COM1 on Windows.
    SerialSettings first;
    // COM1 again as the example, named the way this platform names it.
    first.commPort = 1;
    return "hint: ComPort in [Settings] must be a number n from 1 to 5, for the serial port "
           "COMn (COM1 is " + port.DeviceNameFor(first) + "); for a USB adapter "
           "or another device keep ComPort=1 and set ComDevice to its name";
  }
  if (message.rfind("ERROR ! No valid inter message delay", 0) == 0) {
    return "hint: InterMsgDelay in [Settings] is the silence in ms after which the bus is free, "
           "for example InterMsgDelay=10";
  }
  if (message.rfind("ERROR ! No valid IBus idle time", 0) == 0) {
    return "hint: IBusIdleTime in [Settings] is the bus silence in minutes before the idle "
           "message, 0 or more";
  }
  if (message.rfind("ERROR ! No IBus Ids definition", 0) == 0) {
    return "hint: add a section [IBusIdsDefine] with one Name=id line per message";
  }
  return "";
}

}  // namespace kelvane
