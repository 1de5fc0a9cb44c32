// Learning a button.
#include "program/button_learner.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/hex_text.h"
#include "messages/action_values.h"
#include "platform/timer.h"
#include "program/bus_monitor.h"
#include "state/kelvane.h"

namespace kelvane {
namespace {

// Source, length, destination and the first data byte: what frames of one kind share.
std::string GroupKey(const std::string& frame) { return frame.substr(0, 4); }

// The template of frames of equal length: each byte in hex, "XX" where they differ.
std::string Merge(const std::vector<std::string>& frames) {
  // Needs at least one frame, since the first is the pattern the rest are held against. All must
  // be as long as it because each is read at every index. Example: 50 04 68 3B 01 06 and 50 04 68
  // 3B 21 26 merge to "5004683BXXXX", the checksum differing along with the data byte before it.
  std::string merged;
  for (size_t i = 0; i < frames.front().size(); ++i) {
    bool same = std::all_of(frames.begin(), frames.end(),
                            [&](const std::string& f) { return f[i] == frames.front()[i]; });
    merged += same ? HexByte(static_cast<uint8_t>(frames.front()[i])) : "XX";
  }
  return merged;
}

}  // namespace

LearnedButton LearnButton(const std::vector<std::string>& background,
                          const std::vector<std::string>& duringPresses) {
  // Only the four-byte key is remembered, so a frame of a kind heard in the background is dropped
  // later even when its remaining bytes are new.
  std::set<std::string> seenBefore;
  for (const std::string& frame : background) seenBefore.insert(GroupKey(frame));

  // The map sorts by key, so the order of arrival has to be kept apart; it decides ties below.
  std::vector<std::string> order;  // groups in the order they first came
  std::map<std::string, std::vector<std::string>> groups;
  for (const std::string& frame : duringPresses) {
    std::string key = GroupKey(frame);
    if (seenBefore.count(key)) continue;
    if (!groups.count(key)) order.push_back(key);
    groups[key].push_back(frame);
  }
  LearnedButton button;
  const std::vector<std::string>* chosen = nullptr;
  for (const std::string& key : order) {
    // The strict comparison lets the group that came first win a tie. The pointer into the map
    // stays valid because every key in `order` already has its entry, so nothing is inserted here.
    if (!chosen || groups[key].size() > chosen->size()) chosen = &groups[key];
  }
  if (!chosen) return button;

  const std::vector<std::string>& frames = *chosen;
  // Two presses with a release each make four frames, the fewest that can show an alternation. Two
  // differing frames could just as well be two presses with a changing byte, and an odd count
  // leaves a press without its partner; both go to the single template below.
  if (frames.size() >= 4 && frames.size() % 2 == 0) {
    std::vector<std::string> even, odd;
    for (size_t i = 0; i < frames.size(); ++i) (i % 2 == 0 ? even : odd).push_back(frames[i]);
    std::string press = Merge(even);
    std::string release = Merge(odd);
    // Equal templates mean the two halves show no distinct forms. Four identical frames end up
    // here and count as four presses without a release, while P R P R P R gives two templates and
    // three presses.
    if (press != release) {
      button.pressTemplate = press;
      button.releaseTemplate = release;
      button.presses = static_cast<int>(even.size());
      return button;
    }
  }
  button.pressTemplate = Merge(frames);
  button.presses = static_cast<int>(frames.size());
  return button;
}

std::vector<int16_t> FreeIds(Kelvane& form, size_t count) {
  std::set<int16_t> used;
  for (const IBusMsgDef& def : form.IBusMsgs) used.insert(def.iId);
  std::vector<int16_t> free;
  // The result is shorter than `count` when the range runs out, so callers must check its size
  // before using it.
  for (int16_t id = 2; id <= 255 && free.size() < count; ++id) {
    if (!used.count(id)) free.push_back(id);
  }
  return free;
}

std::string ProposalText(const std::string& name, const LearnedButton& button, int16_t pressId,
                         int16_t releaseId) {
  // An empty release template switches off every release line below, and `releaseId` is then not
  // used at all.
  const bool withRelease = !button.releaseTemplate.empty();
  const std::string releaseName = name + "Release";
  std::string text = "; Add to [IBusIdsDefine]:\n" + name + "=" + std::to_string(pressId) + "\n";
  if (withRelease) text += releaseName + "=" + std::to_string(releaseId) + "\n";
  text += "\n[ID:" + name + "]\nLabel=" + name + (withRelease ? " pressed" : "") + "\n";
  text += "MsgTemplate=" + button.pressTemplate + "\nParse=True\n";
  // The press names its release here. In the dispatcher, a definition with a release id and its
  // button state set holds back its actions until the release message comes.
  if (withRelease) text += "ReleaseID=" + releaseName + "\nButtonState=True\n";
  text += "; the keystrokes, in SendKeys notation, for example KeyboardMap={RIGHT}\nKeyboardMap=\n";
  // The other actions, for a button that is to control the player or start a program.
  text += std::string("; or the media player: Media=Next (") + kMediaValuesText +
          ")\n; or a program: Command=/usr/bin/program --its \"arguments\"\n";
  if (withRelease) {
    text += "\n[ID:" + releaseName + "]\nLabel=" + name + " released\nMsgTemplate=" +
            button.releaseTemplate + "\nParse=True\n";
  }
  if (button.pressTemplate.find("XX") != std::string::npos ||
      button.releaseTemplate.find("XX") != std::string::npos) {
    text += "; XX marks bytes that changed between presses: any value matches there.\n";
  }
  return text;
}

LearnSession::LearnSession(Kelvane& form, std::string name, std::ostream& out,
                           std::function<BusTime()> clock, LearnTiming timing,
                           std::function<void(int status)> done)
    : form_(form),
      name_(std::move(name)),
      out_(out),
      clock_(std::move(clock)),
      timing_(timing),
      done_(std::move(done)),
      framer_(kMonitorSilence) {}

LearnSession::~LearnSession() = default;

void LearnSession::Start() {
  // The end of the first phase must be set before the handler and the timer are installed, because
  // both lead to Tick, which compares against it.
  phaseEnd_ = clock_() + timing_.background;
  out_ << "Listening to the bus for "
       << std::chrono::duration_cast<std::chrono::seconds>(timing_.background).count()
       << " s: leave the buttons alone..." << std::endl;
  // This handler and the timer's both capture the session, so it must be alive whenever either of
  // them fires.
  form_.platform.serial.SetOnEvent([this](const SerialEvent& event) {
    if (event.commEvent == kCommEvReceive) Take(event.input, clock_());
  });
  tick_ = form_.platform.pump.CreateTimer("LearnTick");
  tick_->SetOnTick([this] { Tick(clock_()); });
  tick_->SetInterval(10);
  tick_->SetEnabled(true);
}

void LearnSession::Take(std::string_view bytes, BusTime now) {
  // Closing an expired phase first keeps bytes that arrive after its end from being counted in it.
  Tick(now);
  Keep(framer_.Feed(bytes, now));
}

void LearnSession::Keep(std::vector<BusPiece> pieces) {
  for (BusPiece& piece : pieces) {
    // A garbled frame could form a group of its own or turn good bytes of a template into "XX".
    if (piece.kind != BusPiece::Kind::kFrame || !piece.checksumOk) continue;
    (phase_ == Phase::kBackground ? background_ : presses_).push_back(std::move(piece.bytes));
  }
}

void LearnSession::Tick(BusTime now) {
  Keep(framer_.Expire(now));
  // Both the timer and Take come through here, so the test for kDone keeps End from running a
  // second time.
  if (phase_ == Phase::kDone || now < phaseEnd_) return;
  // Frames still being gathered belong to the phase they began in.
  Keep(framer_.Flush());
  if (phase_ == Phase::kBackground) {
    phase_ = Phase::kPresses;
    // Counted from now and not from the old end, so a late tick does not shorten the time for the
    // presses.
    phaseEnd_ = now + timing_.presses;
    out_ << "Now press and release " << name_ << " 3 to 5 times, about a second apart ("
         << std::chrono::duration_cast<std::chrono::seconds>(timing_.presses).count()
         << " s)..." << std::endl;
    return;
  }
  End();
}

void LearnSession::End() {
  phase_ = Phase::kDone;
  tick_->SetEnabled(false);
  LearnedButton button = LearnButton(background_, presses_);
  if (button.pressTemplate.empty()) {
    out_ << "No new frame came with the presses (" << presses_.size()
         << " frames, all of kinds seen before). Check the device with kelvane --monitor, "
            "then try again.\n"
         << std::flush;
    done_(1);
    return;
  }
  std::vector<int16_t> ids = FreeIds(form_, 2);
  // One id is enough without a release frame; with one, the press and the release each need their
  // own.
  if (ids.size() < (button.releaseTemplate.empty() ? 1u : 2u)) {
    out_ << "Every id value from 2 to 255 is taken in [IBusIdsDefine]; free one and try again.\n"
         << std::flush;
    done_(1);
    return;
  }
  // Makes ids[1] readable when only one id was found. The 0 put there is never printed, as that
  // case has no release.
  ids.resize(2, 0);
  out_ << "Seen " << button.presses << (button.presses == 1 ? " press" : " presses")
       << (button.releaseTemplate.empty() ? "" : ", each followed by a release frame")
       << ". For the INI file:\n\n"
       << ProposalText(name_, button, ids[0], ids[1]) << std::flush;
  done_(0);
}

}  // namespace kelvane
