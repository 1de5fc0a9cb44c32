// Learning a button (kelvane --learn NAME): listens to the background traffic, asks for a
// few presses of the button, and proposes the definitions for the frames that came in step
// with the presses and not before. It only listens and prints; the INI file is never written.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "frames/bus_framer.h"
#include "state/msg_table.h"

namespace kelvane {

struct Kelvane;
class Timer;

// A frame with a right checksum and when it came.
struct TimedFrame {
  BusTime at{0};
  std::string bytes;
};

// What the frames of one kind showed, taken as a button's.
struct LearnedButton {
  std::string pressTemplate;    // the frame of the first press, in hex digits
  std::string releaseTemplate;  // the frame that followed each press, empty for none
  int presses = 0;              // how many presses were seen
};

// A kind of frame (source, length, destination and first data byte) that came during the
// presses and not before.
struct NewFrameKind {
  LearnedButton button;
  std::vector<std::string> forms;  // its different frames in hex, in the order they first came
  std::string notInStep;  // why these frames are not a button's presses; empty when they are
};

// Buttons pressed as asked for give a few frames of their kind, at least kFewestPresses and
// at most kMostPresses, each press alone until the next.
inline constexpr int kFewestPresses = 3;
inline constexpr int kMostPresses = 8;
// Presses about a second apart: never closer than this ...
inline constexpr BusTime kClosestPresses = std::chrono::milliseconds(250);
// ... and never further apart than the background listening lasts: traffic that repeats
// more slowly can pass unseen while it listens, and presses that far apart look the same.
inline constexpr BusTime kFurthestPresses = std::chrono::seconds(4);

// The kinds of frame that came during the presses (which ended at `pressesEnd`) and never in
// the background, in the order they first came, each judged on whether it came in step with
// the presses: within the few presses asked for, each press one frame (or a press frame and
// a release frame, alternating over at least two presses), no closer than kClosestPresses
// and no further apart than kFurthestPresses, and the last press at least the longest gap
// between presses before the end, which periodic traffic never is. Every press is the same
// frame, and so is every release: frames of one kind in other forms are several messages
// (a press and a long press, two buttons), never one button with a byte that does not matter.
std::vector<NewFrameKind> LearnButton(const std::vector<TimedFrame>& background,
                                      const std::vector<TimedFrame>& duringPresses,
                                      BusTime pressesEnd);

// Whether two templates can match within one frame: where the shorter one, laid over the
// longer at some place, agrees with it on every byte (a byte agrees with "XX"). Each is
// taken as the matcher compares it; an empty template matches nothing.
bool TemplatesOverlap(const std::string& a, const std::string& b);

// The smallest id values from 2 up that no definition of the table has; id 1 is the
// idle message.
std::vector<int16_t> FreeIds(const MsgTable& table, size_t count);

// The warnings for a proposal, as INI comment lines: a name the file already has, and each
// definition of the file whose template overlaps one of the proposal's.
std::string ProposalWarnings(Kelvane& form, const std::string& name, const LearnedButton& button);

// The lines to add to the INI file for `name`: the [IBusIdsDefine] lines and the sections.
// With a release frame, the press is `name` and the release `name` + "Release".
std::string ProposalText(const std::string& name, const LearnedButton& button, int16_t pressId,
                         int16_t releaseId);

struct LearnTiming {
  BusTime background = std::chrono::seconds(4);  // listening before the presses
  BusTime presses = std::chrono::seconds(12);    // the time given for the presses
};

// The session on the form's open port: prints what to do to `out`, and at the end the
// proposal (status 0) or why there is none (status 1: no kind of frame, or more than one,
// came in step with the presses), then calls `done` with the status.
class LearnSession {
 public:
  LearnSession(Kelvane& form, std::string name, std::ostream& out,
               std::function<BusTime()> clock, LearnTiming timing,
               std::function<void(int status)> done);
  ~LearnSession();

  // Takes the port's received bytes and checks the time every 10 ms.
  void Start();

  // Bytes received at `now`.
  void Take(std::string_view bytes, BusTime now);

 private:
  void Tick(BusTime now);
  void Keep(std::vector<BusPiece> pieces, BusTime now);
  void End(BusTime now);

  Kelvane& form_;
  std::string name_;
  std::ostream& out_;
  std::function<BusTime()> clock_;
  LearnTiming timing_;
  std::function<void(int)> done_;
  BusFramer framer_;
  std::unique_ptr<Timer> tick_;
  enum class Phase { kBackground, kPresses, kDone } phase_ = Phase::kBackground;
  BusTime phaseEnd_{0};
  std::vector<TimedFrame> background_;
  std::vector<TimedFrame> presses_;
};

}  // namespace kelvane
