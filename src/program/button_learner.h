// Learning a button (kelvane --learn NAME): listens to the background traffic, asks for a
// few presses of the button, and proposes the definitions for the frames that came with the
// presses and not before. It only listens and prints; the INI file is never written.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "messages/bus_framer.h"

namespace kelvane {

struct Kelvane;
class Timer;

// What the presses showed.
struct LearnedButton {
  std::string pressTemplate;    // hex digits, "XX" for a byte that changed between presses;
                                // empty when no frame came with the presses
  std::string releaseTemplate;  // the frame that followed each press, empty for none
  int presses = 0;              // how many presses were seen
};

// Frames (right checksums only) that share source, length, destination and first data
// byte belong together; a group seen in the background is not the button's. The group seen
// most often during the presses is the button's. When its frames alternate between two
// forms over at least two presses, the first form is the press and the second the release.
LearnedButton LearnButton(const std::vector<std::string>& background,
                          const std::vector<std::string>& duringPresses);

// The smallest id values from 2 up that no definition of the form's table has; id 1 is the
// idle message.
std::vector<int16_t> FreeIds(Kelvane& form, size_t count);

// The lines to add to the INI file for `name`: the [IBusIdsDefine] lines and the sections.
// With a release frame, the press is `name` and the release `name` + "Release".
std::string ProposalText(const std::string& name, const LearnedButton& button, int16_t pressId,
                         int16_t releaseId);

struct LearnTiming {
  BusTime background = std::chrono::seconds(4);  // listening before the presses
  BusTime presses = std::chrono::seconds(12);    // the time given for the presses
};

// The session on the form's open port: prints what to do to `out`, and at the end the
// proposal (status 0) or why there is none (status 1), then calls `done` with the status.
class LearnSession {
 public:
  LearnSession(Kelvane& form, std::string name, std::ostream& out,
               std::function<BusTime()> clock, LearnTiming timing,
               std::function<void(int status)> done);
  ~LearnSession();

  void Start();

 private:
  void Take(std::string_view bytes, BusTime now);
  void Tick(BusTime now);
  void Keep(std::vector<BusPiece> pieces);
  void End();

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
  std::vector<std::string> background_;
  std::vector<std::string> presses_;
};

}  // namespace kelvane
