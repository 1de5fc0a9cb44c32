// Frames the PC sends when it decides to, not in answer to a received message: on request
// of a local program through the control channel, and those the configuration sends at
// start-up and periodically. Each goes through the same wait for a free bus as a reply
// (SendIBusMsg) and is logged as sent or failed.
#pragma once
#include <string>

#include "platform/platform.h"
#include "state/run_state.h"
#include "state/settings.h"

namespace kelvane {

struct Kelvane;
class ControlChannel;

// Waits for the bus and writes `bytes`; logs "Sent " + what, or "Send failed " + what and
// the reason. Returns the reason, empty when the frame was written.
std::string SendFrame(const Settings& settings, RunState& run, const Platform& platform,
                      const std::string& bytes, const std::string& what);

// Carries out one request line of the control channel and gives its answer line:
//   send HEX...   the frame (checked, its checksum appended when left out)
//   name NAME     the template of the definition NAME, which must be a whole frame
// answered "ok" once written, else "error " and the reason.
std::string AnswerControlRequest(Kelvane& form, const std::string& request);

// The frames of the configuration, once start-up has finished: each definition with
// SendAtStart is sent now and again whenever the port comes back; each one with SendEvery
// every so many seconds while the port is open and event processing is enabled. A periodic
// send that falls due while its previous one still waits for the bus is skipped and
// counted; the count is logged when that send is done. All logged as "Sent NAME".
void StartConfiguredSends(Kelvane& form);

// Sends the SendAtStart definitions, in table order, if the port is open.
void SendAtStart(Kelvane& form);

// The tick of one periodic send (an index of periodicSends).
void OnPeriodicSend(Kelvane& form, size_t index);

// Serves `channel` from now on: each request is answered by AnswerControlRequest. False with
// *error when the channel cannot be served; the program runs on without it then.
bool ServeControlChannel(Kelvane& form, ControlChannel& channel, std::string* error);

}  // namespace kelvane
