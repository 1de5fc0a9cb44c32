// The client side of --send.
#include "commands/send_command.h"

#include "base/hex_text.h"
#include "messages/frame_text.h"
#include "platform/control_channel.h"

namespace kelvane {

// Turns the argument into one request line, asks the running program through the client and maps
// the reply to an exit status. A frame is parsed first, so a wrong one ends the command before
// anything is asked, while a name is sent on unchecked.
bool LooksLikeFrame(const std::string& argument) {
  // An empty argument passes the loop and is therefore read as a frame.
  for (char c : argument) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != ' ' && c != '\t' && c != 'x' && c != 'X') return false;
  }
  return true;
}

std::string SendRequest(const std::string& argument, std::string* error) {
  if (!LooksLikeFrame(argument)) return "name " + argument;
  FrameText frame = ParseFrameText(argument);
  if (!frame.error.empty()) {
    *error = frame.error;
    return "";
  }
  return "send " + HexBytes(frame.bytes);
}

int RunSendCommand(const std::string& argument, ControlClient& client, std::ostream& err) {
  std::string error;
  const std::string request = SendRequest(argument, &error);
  // Both valid requests carry a prefix, so empty can only mean a wrong frame.
  if (request.empty()) {
    err << "kelvane: --send " << argument << ": " << error << "\n";
    return kSendBadFrame;
  }
  ControlReply reply = client.Ask(request);
  if (reply.kind != ControlReply::Kind::kAnswered) {
    err << "kelvane: --send: " << reply.text << "\n";
    return kSendFailed;
  }
  if (reply.text == "ok") return kSendWritten;
  // Drops the six characters of the prefix: "error busy" is shown as "busy".
  const std::string reason = reply.text.rfind("error ", 0) == 0 ? reply.text.substr(6) : reply.text;
  err << "kelvane: --send: not sent: " << reason << "\n";
  return kSendFailed;
}

}  // namespace kelvane
