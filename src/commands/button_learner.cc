// Learning a button.
#include "commands/button_learner.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/hex_text.h"
#include "messages/action_values.h"
#include "messages/message_table.h"
#include "platform/timer.h"
#include "commands/bus_monitor.h"
#include "state/kelvane.h"

namespace kelvane {
namespace {

// Source, length, destination and the first data byte: what frames of one kind share.
std::string GroupKey(const std::string& frame) { return frame.substr(0, 4); }

// A frame as a template: each byte in hex, without spaces.
std::string TemplateOf(const std::string& frame) {
  std::string text;
  for (char byte : frame) text += HexByte(static_cast<uint8_t>(byte));
  return text;
}

// Counts the distinct frames by their bytes alone; four identical presses at different times are
// one form.
size_t Forms(const std::vector<TimedFrame>& frames) {
  std::set<std::string> forms;
  for (const TimedFrame& f : frames) forms.insert(f.bytes);
  return forms.size();
}

std::string Seconds(BusTime t) {
  // Tenths are cut off, not rounded: 1280 ms gives 12 tenths and reads "1.2 s".
  long long tenths = std::chrono::duration_cast<std::chrono::milliseconds>(t).count() / 100;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

// Why these frames of one kind are not the presses asked for; empty when they are.
std::string NotInStep(const std::vector<TimedFrame>& all, const std::vector<TimedFrame>& presses,
                      BusTime pressesEnd) {
  // The count is checked first because the gaps below start from presses[1]; kFewestPresses must
  // therefore stay at least 2.
  const auto n = static_cast<int>(presses.size());
  const std::string asked = "the " + std::to_string(kFewestPresses) + " to 5 presses asked for";
  if (n < kFewestPresses) {
    return "came " + std::string(n == 1 ? "once" : std::to_string(n) + " times") +
           ", fewer than " + asked;
  }
  if (n > kMostPresses) return "came " + std::to_string(n) + " times, more often than " + asked;
  // A button sends the same frame at every press (and the same at every release, which the
  // alternation already ensures). Frames of one kind that differ are several messages: the
  // phone button's press and long press, or the radio panel's buttons, one after another.
  if (Forms(presses) > 1) {
    // Frames that alternate leave presses of one form only, so on this path no releases were split
    // off and both lists hold the same frames.
    return "came in " + std::to_string(Forms(all)) + " forms: several messages, not one button";
  }
  BusTime closest = presses[1].at - presses[0].at;
  BusTime furthest = closest;
  // Finds the shortest and the longest gap between neighbours: presses at 1.0, 2.0 and 3.5 s give
  // 1.0 and 1.5 s.
  for (size_t i = 1; i < presses.size(); ++i) {
    BusTime apart = presses[i].at - presses[i - 1].at;
    closest = std::min(closest, apart);
    furthest = std::max(furthest, apart);
  }
  if (closest < kClosestPresses) {
    return "came only " + Seconds(closest) + " apart, faster than presses";
  }
  if (furthest > kFurthestPresses) {
    return "came up to " + Seconds(furthest) + " apart, further than presses about a second apart";
  }
  // Presses stop before the phase does, periodic traffic does not, so the silence after the last
  // frame must be at least the longest gap. Presses at 2, 3 and 4.2 s have a longest gap of 1.2 s:
  // a phase ending at 5 s leaves only 0.8 s and they are refused, one ending at 10 s leaves 5.8 s
  // and they pass.
  if (pressesEnd - presses.back().at < furthest) {
    return "still came at the end, about every " + Seconds(furthest) + ", as periodic traffic does";
  }
  return "";
}

// Whether the frames alternate between two forms: a press frame and a release frame.
bool PressAndRelease(const std::vector<TimedFrame>& frames) {
  // Fewer than four frames show no repetition, and an odd count leaves a press without its
  // release. Equal first frames mean a button that sends no separate release.
  if (frames.size() < 4 || frames.size() % 2 != 0 || frames[0].bytes == frames[1].bytes) {
    return false;
  }
  for (size_t i = 2; i < frames.size(); ++i) {
    // Comparing with the frame two places back accepts A B A B and refuses A B A C at its last
    // frame.
    if (frames[i].bytes != frames[i - 2].bytes) return false;
  }
  return true;
}

// Splits the frames of one kind into presses and releases and has NotInStep test the presses
// alone, since a release soon after its press would look like a gap too short. The frames must not
// be empty, because the first press supplies the template; LearnButton makes a kind only when it
// has a frame for it.
NewFrameKind Judge(const std::vector<TimedFrame>& frames, BusTime pressesEnd) {
  std::vector<TimedFrame> presses = frames;
  std::vector<TimedFrame> releases;
  if (PressAndRelease(frames)) {
    presses.clear();
    // The first frame is taken as a press, so even positions are presses: A B A B A B gives three
    // presses of A, released by B.
    for (size_t i = 0; i < frames.size(); ++i) (i % 2 == 0 ? presses : releases).push_back(frames[i]);
  }
  NewFrameKind kind;
  kind.button.pressTemplate = TemplateOf(presses.front().bytes);
  if (!releases.empty()) kind.button.releaseTemplate = TemplateOf(releases.front().bytes);
  kind.button.presses = static_cast<int>(presses.size());
  for (const TimedFrame& frame : frames) {
    std::string hex = TemplateOf(frame.bytes);
    // A linear search keeps the forms in the order they first came, which a sorted set would lose.
    if (std::find(kind.forms.begin(), kind.forms.end(), hex) == kind.forms.end()) {
      kind.forms.push_back(hex);
    }
  }
  kind.notInStep = NotInStep(frames, presses, pressesEnd);
  return kind;
}

// The pieces that the matcher compares for a template, in order: byte values, kAnyByte for
// "XX". A single last character is compared only when it is the whole template.
std::vector<int16_t> ComparedPieces(const std::string& msgTemplate) {
  std::vector<int16_t> pieces;
  if (msgTemplate.empty()) return pieces;
  // Half the length, rounded down, but at least one: "50046" gives the pieces 50 and 04, while "5"
  // gives the single piece 5.
  const size_t count = std::max<size_t>(1, msgTemplate.size() / 2);
  for (size_t k = 0; k < count; ++k) {
    std::string piece = msgTemplate.substr(2 * k, 2);
    pieces.push_back(piece == "XX" ? kAnyByte : static_cast<int16_t>(PieceValue(piece)));
  }
  return pieces;
}

// Slides the shorter sequence along the longer and looks for a place where every pair agrees, a
// wildcard agreeing with anything. The shorter one has to fit in completely: 04 50 overlaps 68 04
// 50 3B at position 1, but 3B 01 does not, although its first byte equals the last one there.
bool PiecesOverlap(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  const std::vector<int16_t>& shorter = a.size() <= b.size() ? a : b;
  const std::vector<int16_t>& longer = a.size() <= b.size() ? b : a;
  // Without this an empty sequence would agree with everything at position 0, and a definition
  // with nothing to compare would raise a warning each time.
  if (shorter.empty()) return false;
  for (size_t at = 0; at + shorter.size() <= longer.size(); ++at) {
    bool agree = true;
    for (size_t k = 0; k < shorter.size() && agree; ++k) {
      int16_t x = shorter[k], y = longer[at + k];
      agree = x == kAnyByte || y == kAnyByte || x == y;
    }
    if (agree) return true;
  }
  return false;
}

// What a definition can meet on the bus: the pieces it compares when it takes part in
// matching, else the bytes it sends as a reply (none for a template with "XX").
std::vector<int16_t> BusPieces(const IBusMsgDef& def) {
  if (def.bParse) return ComparedPieces(def.sMsgTemplate);
  std::vector<int16_t> bytes;
  // Through uint8_t first, because char may be signed: the byte C8 would otherwise become -56 and
  // never equal the piece value 200.
  for (char byte : def.sBytes) bytes.push_back(static_cast<uint8_t>(byte));
  return bytes;
}

}  // namespace

// Groups the frames heard during the presses by their first four bytes, leaves out the groups
// already heard in the background, and judges the rest. A single background frame starting 50 04
// 68 32 rules out every later frame with that start, whatever follows it. Kinds that fail are
// returned too, with the reason in notInStep, so the caller has to filter them.
std::vector<NewFrameKind> LearnButton(const std::vector<TimedFrame>& background,
                                      const std::vector<TimedFrame>& duringPresses,
                                      BusTime pressesEnd) {
  std::set<std::string> seenBefore;
  for (const TimedFrame& frame : background) seenBefore.insert(GroupKey(frame.bytes));

  std::vector<std::string> order;  // kinds in the order they first came
  std::map<std::string, std::vector<TimedFrame>> kinds;
  for (const TimedFrame& frame : duringPresses) {
    std::string key = GroupKey(frame.bytes);
    if (seenBefore.count(key)) continue;
    if (!kinds.count(key)) order.push_back(key);
    kinds[key].push_back(frame);
  }
  std::vector<NewFrameKind> judged;
  for (const std::string& key : order) judged.push_back(Judge(kinds[key], pressesEnd));
  return judged;
}

// The order of the two templates does not matter, and an empty template overlaps nothing.
bool TemplatesOverlap(const std::string& a, const std::string& b) {
  return PiecesOverlap(ComparedPieces(a), ComparedPieces(b));
}

// Gives the lowest unused ids in rising order: with 2, 3 and 5 taken and two wanted, 4 and 6. It
// returns fewer than `count` when the range runs out, so the caller has to check the size.
std::vector<int16_t> FreeIds(const MsgTable& table, size_t count) {
  std::set<int16_t> used;
  for (const IBusMsgDef& def : table.IBusMsgs) used.insert(def.iId);
  std::vector<int16_t> free;
  for (int16_t id = 2; id <= 255 && free.size() < count; ++id) {
    if (!used.count(id)) free.push_back(id);
  }
  return free;
}

std::string ProposalWarnings(Kelvane& form, const std::string& name, const LearnedButton& button) {
  // Without loaded definitions there is nothing to clash with, so the names are not looked up
  // either.
  if (form.table.IBusMsgs.empty()) return "";
  std::vector<std::pair<std::string, std::string>> proposed{{name, button.pressTemplate}};
  if (!button.releaseTemplate.empty()) proposed.emplace_back(name + "Release", button.releaseTemplate);
  std::string text;
  for (const auto& [newName, msgTemplate] : proposed) {
    int16_t id = LookUpMessageId(form, newName);
    // A negative id means that the name is not defined yet.
    if (id >= 0) {
      text += "; WARNING: " + newName + " is already in [IBusIdsDefine] (id " + std::to_string(id) +
              "); choose another name, or replace its lines.\n";
    }
  }
  // A second pass, so that all the name warnings come before the overlap warnings. Each new
  // template is held against every definition, including those that only send, but the new press
  // and release templates are not compared with each other.
  for (const auto& [newName, msgTemplate] : proposed) {
    const std::vector<int16_t> pieces = ComparedPieces(msgTemplate);
    for (const IBusMsgDef& def : form.table.IBusMsgs) {
      if (!PiecesOverlap(pieces, BusPieces(def))) continue;
      text += "; WARNING: MsgTemplate=" + msgTemplate + " of " + newName + " overlaps [ID:" +
              def.sName + "] MsgTemplate=" + def.sMsgTemplate +
              ": one can match the other's frame, so one of them would act where the other is "
              "meant; make them differ, or keep one.\n";
    }
  }
  return text;
}

// Without a release template, `releaseId` is ignored and the release name, the ReleaseID and
// ButtonState lines and the second section are all left out.
std::string ProposalText(const std::string& name, const LearnedButton& button, int16_t pressId,
                         int16_t releaseId) {
  const bool withRelease = !button.releaseTemplate.empty();
  const std::string releaseName = name + "Release";
  std::string text = "; Add to [IBusIdsDefine]:\n" + name + "=" + std::to_string(pressId) + "\n";
  if (withRelease) text += releaseName + "=" + std::to_string(releaseId) + "\n";
  text += "\n[ID:" + name + "]\nLabel=" + name + (withRelease ? " pressed" : "") + "\n";
  text += "MsgTemplate=" + button.pressTemplate + "\nParse=True\n";
  if (withRelease) text += "ReleaseID=" + releaseName + "\nButtonState=True\n";
  text += "; the keystrokes, in SendKeys notation, for example KeyboardMap={RIGHT}\nKeyboardMap=\n";
  // The other actions, for a button that is to control the player or start a program.
  text += std::string("; or the media player: Media=Next (") + kMediaValuesText +
          ")\n; or a program: Command=/usr/bin/program --its \"arguments\"\n";
  if (withRelease) {
    text += "\n[ID:" + releaseName + "]\nLabel=" + name + " released\nMsgTemplate=" +
            button.releaseTemplate + "\nParse=True\n";
  }
  return text;
}

// Only stores what the session needs; listening starts with Start. The framer uses the monitor's
// silence, so both cut the traffic into frames alike.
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

// Starts the background phase, whose end is a time on the clock and not a number of ticks, so late
// ticks do not stretch it by their sum. The port's handler and the timer both capture this
// session, so it has to stay alive while they can still run.
void LearnSession::Start() {
  phaseEnd_ = clock_() + timing_.background;
  out_ << "Listening to the bus for "
       << std::chrono::duration_cast<std::chrono::seconds>(timing_.background).count()
       << " s: leave the buttons alone..." << std::endl;
  form_.platform.serial.SetOnEvent([this](const SerialEvent& event) {
    if (event.commEvent == kCommEvReceive) Take(event.input, clock_());
  });
  // The timer is needed as well as the port's events: on a silent bus no bytes arrive to end a
  // phase or a cut frame.
  tick_ = form_.platform.pump.CreateTimer("LearnTick");
  tick_->SetOnTick([this] { Tick(clock_()); });
  tick_->SetInterval(10);
  tick_->SetEnabled(true);
}

// Tick runs first, so that a phase whose time is up ends before these bytes are counted. Bytes
// that arrive after the background's end thus belong to the presses even when no timer tick came
// in between.
void LearnSession::Take(std::string_view bytes, BusTime now) {
  Tick(now);
  Keep(framer_.Feed(bytes, now), now);
}

void LearnSession::Keep(std::vector<BusPiece> pieces, BusTime now) {
  for (BusPiece& piece : pieces) {
    // A damaged frame would look like another form of its kind, or like a new kind, and spoil a
    // good series of presses.
    if (piece.kind != BusPiece::Kind::kFrame || !piece.checksumOk) continue;
    (phase_ == Phase::kBackground ? background_ : presses_)
        .push_back(TimedFrame{now, std::move(piece.bytes)});
  }
}

void LearnSession::Tick(BusTime now) {
  // Expired pieces are kept before the phase can change, so they go to the phase in which they
  // were gathered.
  Keep(framer_.Expire(now), now);
  // Take still calls this after the end while bytes arrive; the check for kDone keeps End, and
  // with it done_, from running twice.
  if (phase_ == Phase::kDone || now < phaseEnd_) return;
  // Frames still being gathered belong to the phase they began in.
  Keep(framer_.Flush(), now);
  if (phase_ == Phase::kBackground) {
    phase_ = Phase::kPresses;
    // Counted from now and not from the old phaseEnd_, so a late tick does not shorten the time
    // left for pressing.
    phaseEnd_ = now + timing_.presses;
    out_ << "Now press and release " << name_ << " 3 to 5 times, about a second apart ("
         << std::chrono::duration_cast<std::chrono::seconds>(timing_.presses).count()
         << " s)..." << std::endl;
    return;
  }
  End(now);
}

namespace {

// The first few forms of a kind of frame.
std::string FormsText(const std::vector<std::string>& forms) {
  // Five forms A to E read "A, B, C and 2 more", which keeps the line short for a kind whose data
  // keeps changing.
  const size_t shown = std::min<size_t>(forms.size(), 3);
  std::string text;
  for (size_t i = 0; i < shown; ++i) text += (i ? ", " : "") + forms[i];
  if (forms.size() > shown) text += " and " + std::to_string(forms.size() - shown) + " more";
  return text;
}

// A kind in step with the presses: its press frame, and its release frame when it has one.
std::string Described(const NewFrameKind& kind) {
  std::string text = kind.button.pressTemplate;
  if (!kind.button.releaseTemplate.empty()) text += ", released by " + kind.button.releaseTemplate;
  return text + ": " + std::to_string(kind.button.presses) + " presses";
}

}  // namespace

// Succeeds only when exactly one new kind is in step with the presses and enough ids are free.
// Every way out flushes its text and then calls done_ as its last act, with 0 for a proposal and 1
// otherwise.
void LearnSession::End(BusTime now) {
  phase_ = Phase::kDone;
  tick_->SetEnabled(false);
  // NotInStep measures the silence after the last press up to `now`, the moment listening really
  // stopped, which can lie after the planned end.
  std::vector<NewFrameKind> kinds = LearnButton(background_, presses_, now);
  if (kinds.empty()) {
    out_ << "No new frame came with the presses (" << presses_.size()
         << " frames, all of kinds seen before). Check the device with kelvane --monitor, "
            "then try again.\n"
         << std::flush;
    done_(1);
    return;
  }
  // These pointers refer into `kinds`, which must not change from here on.
  std::vector<const NewFrameKind*> inStep;
  for (const NewFrameKind& kind : kinds) {
    if (kind.notInStep.empty()) inStep.push_back(&kind);
  }
  if (inStep.empty()) {
    out_ << "No frame came in step with the presses: a few, about a second apart, each "
            "followed by nothing of its kind until the next. The new frames:\n";
    for (const NewFrameKind& kind : kinds) {
      out_ << "  " << FormsText(kind.forms) << ": " << kind.notInStep << "\n";
    }
    out_ << "Press " << name_ << " 3 to 5 times, about a second apart, soon after the prompt, "
         << "and try again; kelvane --monitor shows what the bus carries.\n" << std::flush;
    done_(1);
    return;
  }
  // Two kinds in step could be two buttons or a button and another device's answer; the frames
  // alone do not tell, so none is proposed.
  if (inStep.size() > 1) {
    out_ << inStep.size() << " kinds of frame came in step with the presses, so which one is "
         << name_ << " cannot be told:\n";
    for (const NewFrameKind* kind : inStep) out_ << "  " << Described(*kind) << "\n";
    out_ << "Leave every other button alone, press only " << name_ << ", and try again.\n"
         << std::flush;
    done_(1);
    return;
  }
  const LearnedButton& button = inStep.front()->button;
  std::vector<int16_t> ids = FreeIds(form_.table, 2);
  // A button without a release frame needs one id, one with a release frame needs two.
  if (ids.size() < (button.releaseTemplate.empty() ? 1u : 2u)) {
    out_ << "Every id value from 2 to 255 is taken in [IBusIdsDefine]; free one and try again.\n"
         << std::flush;
    done_(1);
    return;
  }
  // Padded so that ids[1] exists even if only one id was free; the 0 is never printed, because
  // ProposalText uses the second id only with a release template.
  ids.resize(2, 0);
  // Warnings are printed above the proposal but do not hold it back, and the status is still 0.
  const std::string warnings = ProposalWarnings(form_, name_, button);
  out_ << "Seen " << button.presses << " presses"
       << (button.releaseTemplate.empty() ? "" : ", each followed by a release frame")
       << ". For the INI file:\n\n"
       << warnings << (warnings.empty() ? "" : "\n") << ProposalText(name_, button, ids[0], ids[1])
       << std::flush;
  done_(0);
}

}  // namespace kelvane
