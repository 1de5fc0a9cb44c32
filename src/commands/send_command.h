// kelvane --send FRAME|NAME: hands one frame to the running Kelvane of the same user and
// waits until it has been written to the bus or has failed.
#pragma once
#include <ostream>
#include <string>

namespace kelvane {

class ControlClient;

// Exit statuses of --send.
constexpr int kSendWritten = 0;   // the frame is on the bus
constexpr int kSendFailed = 1;    // not sent: the reason is on standard error
constexpr int kSendBadFrame = 2;  // the command line's frame is wrong

// How long --send waits for its answer: a frame may wait 5 s for the bus behind others.
constexpr int kSendAnswerMs = 60'000;

// Whether `argument` is to be read as a frame rather than a definition's name: it holds only
// hex digits, spaces, tabs and X. A name made of hex digits alone is read as a frame.
bool LooksLikeFrame(const std::string& argument);

// The request line for `argument`: "send " and the checked frame, or "name " and the name.
// Empty with *error (showing the right value) when the frame is wrong.
std::string SendRequest(const std::string& argument, std::string* error);

// Checks the frame, asks the running Kelvane through `client` and reports on `err`.
int RunSendCommand(const std::string& argument, ControlClient& client, std::ostream& err);

}  // namespace kelvane
