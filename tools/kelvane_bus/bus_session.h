// The running virtual bus: sends the frames on the bus's schedule while a program has the
// device open, and prints each frame sent and each frame the program writes back.
#pragma once
#include <signal.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "kelvane_bus/bus_options.h"
#include "kelvane_bus/bus_text_reader.h"
#include "kelvane_bus/pacing.h"
#include "kelvane_bus/pseudo_terminal.h"
#include "kelvane_bus/reply_framer.h"

namespace kelvane {

// The exit status when a frame of an expect line did not come in time.
inline constexpr int kExpectFailed = 3;
// Whole frames of the program kept for expect lines still to come; older ones are forgotten.
inline constexpr size_t kWrittenKept = 1000;

// Silence in the middle of a received frame after which it is reported as cut short.
inline constexpr BusTime kReplySilence = std::chrono::milliseconds(50);

class BusSession {
 public:
  BusSession(const BusOptions& options, const PseudoTerminal& terminal);

  // Reads the replay file, reporting bad lines on standard error. False with *error when the
  // file cannot be read, or when a loop would have no frame to send.
  bool LoadReplay(std::string* error);

  // Runs until the replay or standard input is used up (and the linger time has passed) or
  // a stop signal arrives; waits with `waitMask`. Returns the exit status: 0, or
  // kExpectFailed at once when an expected frame has not come in time.
  int Run(const sigset_t& waitMask);

 private:
  struct Item {
    std::string bytes;     // a frame, or empty for a pause
    BusTime pause{0};      // a pause; with `expect`, the time the frame may take
    bool expect = false;   // `bytes` is a frame the program must write
    int line = 0;          // its line of the replay
  };

  // An expect line reached: the frame, the time it is due by, and where it began.
  struct Expectation {
    std::string bytes;
    BusTime since{0};
    BusTime due{0};
    int line = 0;
  };

  static BusTime Now();
  void Take(std::vector<NumberedLine> lines, std::vector<Item>& into);
  void CheckClient(BusTime now);
  void Disconnected();
  void ReadReplies(BusTime now);
  void ReadInput();
  void SendDue(BusTime now);
  bool Finished(BusTime now) const;
  std::optional<BusTime> NextWake(BusTime now) const;
  void Print(const std::vector<FrameReport>& reports);
  bool Reach(const Item& item, BusTime at);
  void Met(const Expectation& expectation, BusTime at);

  const BusOptions& options_;
  const PseudoTerminal& terminal_;
  PacingSchedule schedule_;
  ReplyFramer framer_;
  BusTextReader inputReader_;

  std::vector<Item> script_;   // the replay, kept for --loop
  std::deque<Item> queue_;     // what is still to be sent
  std::string frame_;          // the frame being sent
  size_t nextByte_ = 0;        // its next byte
  bool inputDone_ = false;     // no more items will come
  bool connected_ = false;
  BusTime sendFrom_{0};        // the end of the settle time
  std::optional<BusTime> retryAt_;  // the device's buffer was full
  // Whole frames the program wrote and when, not yet taken by an expect line.
  std::deque<std::pair<std::string, BusTime>> written_;
  std::optional<Expectation> expecting_;  // sending waits until this frame is written
};

}  // namespace kelvane
