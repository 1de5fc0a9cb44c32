// Frames sent on request and by the configuration.
#include "program/sending.h"

#include <cctype>

#include "base/hex_text.h"
#include "buslink/contention.h"
#include "messages/frame_text.h"
#include "platform/control_channel.h"
#include "state/kelvane.h"

namespace kelvane {
namespace {

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// The definition named `name` (letter case aside), or none.
const IBusMsgDef* FindByName(const Kelvane& form, const std::string& name) {
  for (const IBusMsgDef& def : form.IBusMsgs) {
    if (SameName(def.sName, name)) return &def;
  }
  return nullptr;
}

std::string Trimmed(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

}  // namespace

std::string SendFrame(Kelvane& form, const std::string& bytes, const std::string& what) {
  Pump& pump = form.platform.pump;
  std::string reason;
  if (!form.platform.serial.IsOpen()) {
    reason = "the serial port is not open";
  } else {
    const int64_t began = pump.NowUs();
    if (!SendIBusMsg(form, bytes)) {
      const bool waitedOut = form.iContention != kContentionSoft &&
                             pump.NowUs() - began >= kReplyWaitUs;
      reason = waitedOut ? "the bus stayed busy for 5 s" : "writing to the serial port failed";
    }
  }
  if (form.bLogMode) {
    form.platform.view.LogAdd(reason.empty() ? "Sent " + what : "Send failed " + what + ": " + reason);
  }
  return reason;
}

std::string AnswerControlRequest(Kelvane& form, const std::string& request) {
  const std::string line = Trimmed(request);
  const size_t space = line.find_first_of(" \t");
  const std::string verb = line.substr(0, space);
  const std::string argument = space == std::string::npos ? "" : Trimmed(line.substr(space));
  std::string bytes;
  std::string what;
  if (verb == "send") {
    FrameText frame = ParseFrameText(argument);
    if (!frame.error.empty()) return "error " + frame.error;
    bytes = frame.bytes;
    what = HexBytes(bytes) + " (--send)";
  } else if (verb == "name") {
    const IBusMsgDef* def = FindByName(form, argument);
    if (argument.empty() || def == nullptr) {
      return "error no definition is named \"" + argument + "\" in [IBusIdsDefine]";
    }
    FrameText frame = ParseFrameText(def->sMsgTemplate);
    if (!frame.error.empty()) {
      return "error the MsgTemplate of " + def->sName + " is not a whole frame: " + frame.error;
    }
    bytes = frame.bytes;
    what = def->sName + " (--send)";
  } else {
    return "error unknown request \"" + verb + "\": the requests are send HEX and name NAME";
  }
  const std::string reason = SendFrame(form, bytes, what);
  return reason.empty() ? "ok" : "error " + reason;
}

bool ServeControlChannel(Kelvane& form, ControlChannel& channel, std::string* error) {
  return channel.Start(
      [&form](const std::string& request, ControlAnswer answer) {
        answer(AnswerControlRequest(form, request));
      },
      error);
}

}  // namespace kelvane
