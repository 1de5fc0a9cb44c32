// The configuration warnings.
#include "program/config_lint.h"

#include <algorithm>
#include <set>

#include "base/hex_text.h"
#include "host/sendkeys.h"
#include "messages/bus_framer.h"
#include "messages/first_match.h"
#include "messages/message_table.h"
#include "state/kelvane.h"

namespace kelvane {
namespace {

// Looks for mistakes in a configuration that has already been read into the form, and words each
// one as a line of advice. LintConfiguration goes from single templates to section names, key
// notation, templates that another definition beats, and last the target window, with all findings
// appended to one list in that order. The message table must be filled beforehand, since nearly
// every check walks it. ConfigErrorHint stands apart: it takes the text of a start-up error and
// returns advice for it.
constexpr const char* kIds = "IBusIdsDefine";

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Lowercase a to f do not count, so LintTemplate reports them.
bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

std::string Where(const IBusMsgDef& def) {
  return "[ID:" + def.sName + "] MsgTemplate=" + def.sMsgTemplate;
}

// Whether the template is whole bytes of hex digits or "XX", without spaces: the form the
// matcher compares as meant.
bool Clean(const std::string& t) {
  // An even size makes every two-character piece below complete, so piece[1] always exists.
  if (t.empty() || t.size() % 2 != 0) return false;
  for (size_t i = 0; i < t.size(); i += 2) {
    std::string piece = t.substr(i, 2);
    if (piece != "XX" && !(IsHexDigit(piece[0]) && IsHexDigit(piece[1]))) return false;
  }
  return true;
}

void LintTemplate(const IBusMsgDef& def, std::vector<std::string>& out) {
  const std::string& t = def.sMsgTemplate;
  if (t.empty()) return;
  std::string bad;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    // An X counts only as half of an "XX" that starts at an even position. In "68XX" both pass; in
    // "6XX8" the first is compared as "6X" and the second as "X8", so X is reported.
    bool pairedX = c == 'X' && t.compare(i % 2 == 0 ? i : i - 1, 2, "XX") == 0;
    // The last test lists each bad character once, however often it occurs.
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
      // Takes the same steps as sending would. In "68 3 B" the piece "68" passes, the space at a
      // byte's start is skipped, and "3 " is reported at character 4, counted from 1.
      std::string piece = t.substr(pos, 2);
      if (piece.size() == 2 && piece[1] == ' ') {
        out.push_back("warning: " + Where(def) + ": a space inside the byte \"" + piece +
                      "\" (at character " + std::to_string(pos + 1) +
                      "); write every byte as two digits together");
        // After one split byte the following pairs are out of step, so further reports would
        // mislead.
        break;
      }
      pos += 2;
    }
  }
  // With spaces the size is not the number of digits, so the count is made only without them.
  if (!spaces && t.size() % 2 != 0) {
    std::string last(1, t.back());
    out.push_back("warning: " + Where(def) + ": an odd number of digits (" +
                  std::to_string(t.size()) + "); the last digit, \"" + last + "\", " +
                  (def.bParse ? "is never compared" : "is sent as the byte 0" + last) +
                  ": write whole bytes of two digits");
  }
  // Four bytes are the least that can hold source, length, destination and checksum. Past this
  // line the template is known to be whole bytes, so the hex conversion below cannot fail.
  if (!Clean(t) || t.size() < 8) return;
  // A template of a whole frame: its length byte and checksum can be checked. Templates may
  // be parts of frames, so this is a hint only.
  const size_t size = t.size() / 2;
  if (t.compare(2, 2, "XX") != 0) {
    size_t counted = static_cast<size_t>(std::stoi(t.substr(2, 2), nullptr, 16));
    // The length byte leaves out the source and itself. "5004683B0106" has 6 bytes and a length
    // byte of 04, and 4 + 2 = 6 fits.
    if (counted + 2 != size) {
      out.push_back("hint: " + Where(def) + ": its length byte " + t.substr(2, 2) + " counts " +
                    std::to_string(counted) + " bytes after it, the template has " +
                    std::to_string(size - 2) + "; fine for a part of a frame, wrong for a whole one");
      // When the length does not fit, this is perhaps only a part of a frame, and its last byte
      // need not be a checksum.
      return;
    }
  }
  // With any byte unknown, the checksum cannot be worked out.
  if (t.find("XX") != std::string::npos) return;
  std::string bytes = HexTemplateToBytes(t);
  uint8_t expected = XorChecksum(std::string_view(bytes).substr(0, bytes.size() - 1));
  // The cast is needed where char is signed: a last byte of 0x80 or more would be negative and
  // never equal the unsigned checksum. For 50 04 68 3B 01 the XOR is 06.
  if (expected != static_cast<uint8_t>(bytes.back())) {
    out.push_back("hint: " + Where(def) + ": its last byte " + t.substr(t.size() - 2) +
                  " is not the frame's checksum " + HexByte(expected) +
                  "; a whole frame ends with the XOR of the bytes before it");
  }
}

// The first byte, in hex, that no template names ("00" when every one is named).
std::string UnnamedByte(const Kelvane& form) {
  // This byte stands in for XX in the sample frames, and must not by chance match a byte that some
  // other template spells out. "XX" itself also lands in the set, which does no harm as no byte is
  // written so.
  std::set<std::string> named;
  for (const IBusMsgDef& def : form.IBusMsgs) {
    for (size_t i = 0; i + 1 < def.sMsgTemplate.size(); i += 2) named.insert(def.sMsgTemplate.substr(i, 2));
  }
  for (int v = 0; v < 256; ++v) {
    if (!named.count(HexByte(static_cast<uint8_t>(v)))) return HexByte(static_cast<uint8_t>(v));
  }
  return "00";
}

// The frame a clean template describes, with the byte `any` in place of XX.
std::string SampleFrame(const std::string& t, const std::string& any) {
  std::string hex;
  for (size_t i = 0; i < t.size(); i += 2) hex += t.compare(i, 2, "XX") == 0 ? any : t.substr(i, 2);
  return HexTemplateToBytes(hex);
}

void LintNames(Kelvane& form, std::vector<std::string>& out) {
  cInifile& ini = form.oIniFile;
  std::vector<std::string> sections;
  int32_t count = 0;
  ini.EnumerateAllSections(sections, count);
  std::set<std::string> listed;
  // Both sets hold lowercase names, so a difference in case alone is no finding; the messages keep
  // the spelling of the file.
  for (const IBusMsgDef& def : form.IBusMsgs) listed.insert(Lower(def.sName));
  std::set<std::string> defined;
  std::vector<std::string> strays;
  for (const std::string& section : sections) {
    if (Lower(section).rfind("id:", 0) != 0) continue;
    // Drops the three characters of "ID:", which the test above has just found at the start.
    std::string name = section.substr(3);
    defined.insert(Lower(name));
    if (!listed.count(Lower(name))) strays.push_back(section);
  }
  for (const IBusMsgDef& def : form.IBusMsgs) {
    if (defined.count(Lower(def.sName))) continue;
    std::string line = "warning: [" + std::string(kIds) + "] " + def.sName + " has no [ID:" +
                       def.sName + "] section, so it has no template; add the section";
    // A misspelt section shows up twice, as a missing one here and as a stray below. The first
    // stray is offered as the likely culprit, though it may belong to another name.
    if (!strays.empty()) line += ", or correct the name of [" + strays.front() + "]";
    out.push_back(line);
  }
  for (const std::string& section : strays) {
    out.push_back("warning: [" + section + "] is not listed in [" + kIds +
                  "], so it is never read; add " + section.substr(3) +
                  "=<id> there, or correct the section's name");
  }
}

}  // namespace

std::vector<std::string> LintConfiguration(Kelvane& form) {
  std::vector<std::string> out;
  for (const IBusMsgDef& def : form.IBusMsgs) LintTemplate(def, out);
  LintNames(form, out);
  for (const IBusMsgDef& def : form.IBusMsgs) {
    if (!def.sKeyboardMap.empty() && !ParseSendKeys(def.sKeyboardMap)) {
      out.push_back("warning: [ID:" + def.sName + "] KeyboardMap=" + def.sKeyboardMap +
                    " is not valid SendKeys notation, so nothing would be typed; check the "
                    "braces, the parentheses and the key names ({RIGHT}, {ENTER}, {F1}...)");
    }
  }
  const std::string unnamed = UnnamedByte(form);
  const FirstMatchIndex index = BuildFirstMatchIndex(form);
  for (size_t d = 0; d < form.IBusMsgs.size(); ++d) {
    const IBusMsgDef& def = form.IBusMsgs[d];
    // The sample frame is built byte by byte, so only clean templates can be tried, and only those
    // meant to be recognised matter.
    if (!def.bParse || !Clean(def.sMsgTemplate)) continue;
    const int32_t first = FirstToComplete(form, index, SampleFrame(def.sMsgTemplate, unnamed));
    // A negative result means that no definition matched, and `d` itself is the wanted outcome.
    // Any other index is a definition that gets there first: with templates 680311 and 6803, the
    // longer one is beaten even when it is listed earlier.
    if (first < 0 || static_cast<size_t>(first) == d) continue;
    const IBusMsgDef& other = form.IBusMsgs[static_cast<size_t>(first)];
    out.push_back("warning: " + Where(def) + " can never be recognised: " + Where(other) +
                  " matches its bytes first (an equal template earlier in [IBusIdsDefine], "
                  "or one that is a part of it); make the templates differ");
  }
  if (!form.sAppCaption.empty()) {
    CallResult<WindowHandle> found = form.platform.windows.FindWindow(form.sAppCaption);
    // A failed call means that windows could not be looked up at all; a value of 0 means the
    // lookup worked and found none. The second may change by itself, so it is only a hint, which
    // --strict does not count.
    if (found.failed) {
      out.push_back("warning: [Settings] AppCaptionSendEventTo=" + form.sAppCaption +
                    ": there is no display (" + found.error.description +
                    "), so start-up would wait for this window for ever; run with the "
                    "display of the front end, or leave the key empty");
    } else if (found.value == 0) {
      out.push_back("hint: [Settings] AppCaptionSendEventTo=" + form.sAppCaption +
                    ": no window with this exact caption is open now; start-up waits until "
                    "one is");
    }
  }
  return out;
}

std::string ConfigErrorHint(Kelvane& form, const std::string& message) {
  auto names = [&form] {
    std::vector<std::string> keys;
    int32_t count = 0;
    // This moves the INI file's current section and does not set it back, so code that reads keys
    // afterwards must select its own section.
    form.oIniFile.SetSection(kIds);
    form.oIniFile.EnumerateCurrentSection(keys, count);
    std::string list;
    for (const std::string& key : keys) list += (list.empty() ? "" : ", ") + key;
    return list.empty() ? std::string("(none)") : list;
  };
  auto messageName = [&](const char* key) {
    return "hint: " + std::string(key) + " in [Settings] must name a key of [IBusIdsDefine] (" +
           names() + "); add a message for it there, with its [ID:name] section";
  };
  // Errors are told apart by how their text begins, so these prefixes must change together with
  // the start-up messages.
  if (message.rfind("ERROR ! No valid Urgent Reboot IBus id", 0) == 0) return messageName("UrgentReboot");
  if (message.rfind("ERROR ! No valid App Foreground IBus id", 0) == 0) return messageName("AppForceForeground");
  if (message.rfind("ERROR ! No valid COM port", 0) == 0) {
    // The port names of this platform: /dev/ttyS0 on Linux, \\.\COM1 on Windows.
    SerialSettings first;
    // Port 1 serves only to show how this platform spells a device name; no port is opened here.
    first.commPort = 1;
    return "hint: ComPort in [Settings] must be a number n from 1 to 5, for the serial port "
           "COMn (COM1 is " + form.platform.serial.DeviceNameFor(first) + "); for a USB adapter "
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
  // Empty means that there is no advice for this message.
  return "";
}

}  // namespace kelvane
