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

// Turns control requests, start-up definitions and periodic definitions into frames that go out
// through SendFrame, which reports failure as text, empty for success. Requests are parsed and
// answered with that text, while the configured sends drop it and rely on the log.
// StartConfiguredSends sets up one timer per periodic definition and hooks SendAtStart to the
// port's return. A send can wait while the pump runs other timers, so each periodic entry carries
// a flag against re-entry.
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
const IBusMsgDef* FindByName(const MsgTable& table, const std::string& name) {
  for (const IBusMsgDef& def : table.IBusMsgs) {
    if (SameName(def.sName, name)) return &def;
  }
  return nullptr;
}

// Text of blanks alone gives an empty string. For " ab " begin is 1 and end is 2, so 2 characters
// are kept; a line feed is not stripped.
std::string Trimmed(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

}  // namespace

std::string SendFrame(const Settings& settings, RunState& run, const Platform& platform,
                      const std::string& bytes, const std::string& what) {
  Pump& pump = platform.pump;
  std::string reason;
  if (!platform.serial.IsOpen()) {
    reason = "the serial port is not open";
  } else {
    const int64_t began = pump.NowUs();
    if (!SendIBusMsg(settings, run, platform, bytes)) {
      // SendIBusMsg gives only true or false, so the cause is inferred from the time spent: a
      // failure after at least kReplyWaitUs counts as a busy bus. Mode Soft is left out and
      // reports a write failure however long it took.
      const bool waitedOut = settings.iContention != kContentionSoft &&
                             pump.NowUs() - began >= kReplyWaitUs;
      reason = waitedOut ? "the bus stayed busy for 5 s" : "writing to the serial port failed";
    }
  }
  if (run.bLogMode) {
    platform.view.LogAdd(reason.empty() ? "Sent " + what : "Send failed " + what + ": " + reason);
  }
  return reason;
}

std::string AnswerControlRequest(Kelvane& form, const std::string& request) {
  const std::string line = Trimmed(request);
  const size_t space = line.find_first_of(" \t");
  // Without a blank, space is npos and substr takes the whole line. "send  50 04" gives the verb
  // "send" and the argument "50 04".
  const std::string verb = line.substr(0, space);
  const std::string argument = space == std::string::npos ? "" : Trimmed(line.substr(space));
  std::string bytes;
  std::string what;
  if (verb == "send") {
    FrameText frame = ParseFrameText(argument);
    if (!frame.error.empty()) return "error " + frame.error;
    bytes = frame.bytes;
    // The log shows the parsed bytes rather than the text as typed, so a checksum that was
    // appended is visible.
    what = HexBytes(bytes) + " (--send)";
  } else if (verb == "name") {
    const IBusMsgDef* def = FindByName(form.table, argument);
    // An empty argument is refused by itself, since it would match a definition with an empty
    // name.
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
  const std::string reason = SendFrame(form.settings, form.run, form.platform, bytes, what);
  return reason.empty() ? "ok" : "error " + reason;
}

namespace {

// The whole frame of a definition that the loader has checked to be one.
std::string FrameOf(const IBusMsgDef& def) { return ParseFrameText(def.sMsgTemplate).bytes; }

}  // namespace

void SendAtStart(Kelvane& form) {
  // The port is tested once, before the loop; a frame that fails later does not keep the following
  // definitions from being tried.
  if (!form.platform.serial.IsOpen()) return;
  for (size_t i = 0; i < form.table.IBusMsgs.size(); ++i) {
    if (!form.table.IBusMsgs[i].bSendAtStart) continue;
    const IBusMsgDef& def = form.table.IBusMsgs[i];
    SendFrame(form.settings, form.run, form.platform, FrameOf(def), def.sName);
  }
}

void OnPeriodicSend(Kelvane& form, size_t index) {
  // Ticks dropped here are neither counted as skipped nor logged.
  if (!form.platform.serial.IsOpen() || !form.run.bProcessEvents) return;
  // A tick inside the wait of this same send (a pump that runs timers in nested passes) is
  // one of those counted below when the wait ends; a toolkit that holds a timer back while
  // its own tick runs simply never delivers it.
  if (form.periodicSends[index].waiting) return;
  Kelvane::PeriodicSend& periodic = form.periodicSends[index];
  const IBusMsgDef& def = form.table.IBusMsgs[periodic.position];
  const int64_t began = form.platform.pump.NowUs();
  periodic.waiting = true;
  SendFrame(form.settings, form.run, form.platform, FrameOf(def), def.sName);
  // periodicSends does not change size while the program runs: the reference still holds.
  periodic.waiting = false;
  // Whole periods that passed during the send are the skipped ones: with iSendEvery 2 and a wait
  // of 5 s, 5000000 / 2000000 gives 2. The LL factor makes the product 64-bit, and the divisor is
  // above zero because StartConfiguredSends makes timers only for positive periods.
  const int64_t skipped = (form.platform.pump.NowUs() - began) / (def.iSendEvery * 1'000'000LL);
  periodic.skipped += skipped;
  if (skipped > 0 && form.run.bLogMode) {
    form.platform.view.LogAdd("Skipped " + std::to_string(skipped) + " sends of " + def.sName +
                              " while one waited for the bus");
  }
}

// Meant to run once: a second call would append a second set of timers, and each periodic
// definition would be sent twice per period.
void StartConfiguredSends(Kelvane& form) {
  for (size_t i = 0; i < form.table.IBusMsgs.size(); ++i) {
    const IBusMsgDef& def = form.table.IBusMsgs[i];
    if (def.iSendEvery <= 0) continue;
    Kelvane::PeriodicSend periodic;
    periodic.position = i;
    periodic.timer = form.platform.pump.CreateTimer("SendEvery");
    // The index is the place this entry is about to take. The tick captures it instead of a
    // reference, because push_back may move the entries while the vector grows.
    const size_t index = form.periodicSends.size();
    periodic.timer->SetOnTick([&form, index] { OnPeriodicSend(form, index); });
    periodic.timer->SetInterval(def.iSendEvery * 1000);
    periodic.timer->SetEnabled(true);
    form.periodicSends.push_back(std::move(periodic));
  }
  // The closure keeps a reference to the form, which must outlive the link that calls it.
  form.onPortBack = [&form] { SendAtStart(form); };
  SendAtStart(form);
}

bool ServeControlChannel(Kelvane& form, ControlChannel& channel, std::string* error) {
  return channel.Start(
      [&form](const std::string& request, ControlAnswer answer) {
        // The answer is given only after the send has finished or failed, so the requester waits
        // as long as the frame waits for the bus.
        answer(AnswerControlRequest(form, request));
      },
      error);
}

}  // namespace kelvane
