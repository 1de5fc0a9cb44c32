// Requests from local programs of the same user to the running Kelvane (kelvane --send, a
// front end, a script), one text line each, answered with one line. The serving side hands
// every request to the user-interface thread through the pump and writes its answer back;
// the asking side connects, asks and waits for the answer.
#pragma once
#include <functional>
#include <string>

namespace kelvane {

// Answers one request: a line without its line break ("ok", "error TEXT"). Called once, on
// the user-interface thread; an answer to a client that has gone away is dropped.
using ControlAnswer = std::function<void(const std::string& answer)>;

// Called on the user-interface thread, in a pass of the pump, with one request line (no
// line break, no carriage return) and the way to answer it. It may make pump passes of its
// own before answering (a frame waiting for a free bus).
using ControlRequestHandler =
    std::function<void(const std::string& request, ControlAnswer answer)>;

class ControlChannel {
 public:
  virtual ~ControlChannel() = default;

  // Starts serving. False with *error (naming the place and the fix) when the channel cannot
  // be served; nothing is left behind then.
  virtual bool Start(ControlRequestHandler onRequest, std::string* error) = 0;

  // Stops serving and removes what Start made; requests in flight are not answered. Safe to
  // call more than once and without Start.
  virtual void Stop() = 0;

  // Where the channel is served, for messages.
  virtual std::string Address() const = 0;
};

// The outcome of one request put to the running Kelvane.
struct ControlReply {
  enum class Kind {
    kAnswered,    // `text` holds its answer line
    kNoKelvane,   // no Kelvane serves this user; `text` says where it was looked for
    kFailed,      // the request could not be put or answered; `text` says why
  };
  Kind kind = Kind::kFailed;
  std::string text;
};

class ControlClient {
 public:
  virtual ~ControlClient() = default;
  // Puts one request line (without line break) and waits for its answer.
  virtual ControlReply Ask(const std::string& request) = 0;
};

// The limits every implementation holds to. A request longer than this, or one cut short by
// the client going away, is refused or dropped without reaching the program.
constexpr size_t kControlMaxRequestBytes = 1024;
// Clients connected at one time; each has at most one request in flight.
constexpr int kControlMaxClients = 128;
// A connection that has put no whole request for this long is closed.
constexpr int kControlIdleMs = 10'000;

}  // namespace kelvane
