// Planning and delivering key events.
#include "platform/common/key_events.h"

#include <algorithm>

namespace kelvane {
namespace {

// The keys pressed and not yet released, in the order they were pressed.
class HeldKeys {
 public:
  void Press(uint32_t code) { held_.push_back(code); }
  // False when the key is not held.
  bool Release(uint32_t code) {
    // Searches from the back, so when a code was pressed twice the later press is the one removed.
    auto it = std::find(held_.rbegin(), held_.rend(), code);
    if (it == held_.rend()) return false;
    // A reverse iterator's base() lies one element past the one it refers to; stepping on by one
    // first gives the found press itself, as erase needs.
    held_.erase(std::next(it).base());
    return true;
  }
  bool Holds(uint32_t code) const {
    return std::find(held_.begin(), held_.end(), code) != held_.end();
  }
  bool Empty() const { return held_.empty(); }
  uint32_t Last() const { return held_.back(); }

 private:
  std::vector<uint32_t> held_;
};

}  // namespace

std::vector<KeyEvent> KeyEventsFor(const std::vector<KeyStroke>& strokes,
                                   const std::vector<ResolvedKey>& keys, uint32_t shiftCode) {
  std::vector<KeyEvent> events;
  HeldKeys held;
  auto press = [&](uint32_t code) {
    events.push_back({code, true});
    held.Press(code);
  };
  auto release = [&](uint32_t code) {
    if (held.Release(code)) events.push_back({code, false});
  };

  for (size_t i = 0; i < strokes.size() && i < keys.size(); ++i) {
    const ResolvedKey& key = keys[i];
    // Decided before this stroke presses anything, so a Tap lifts only a Shift it put down itself;
    // one held from an earlier Press stays down.
    bool addShift = key.withShift && !held.Holds(shiftCode);
    switch (strokes[i].action) {
      case KeyStroke::Action::Tap:
        if (addShift) press(shiftCode);
        press(key.code);
        release(key.code);
        if (addShift) release(shiftCode);
        break;
      case KeyStroke::Action::Press:
        if (addShift) press(shiftCode);
        press(key.code);
        break;
      case KeyStroke::Action::Release:
        release(key.code);
        // A Shift put down by the Press of this character is still held, so it goes up here, after
        // the key.
        if (key.withShift) release(shiftCode);
        break;
    }
  }
  while (!held.Empty()) release(held.Last());
  return events;
}

bool DeliverKeyEvents(const std::vector<KeyEvent>& events,
                      const std::function<bool(const KeyEvent&)>& deliver) {
  HeldKeys held;
  for (const KeyEvent& event : events) {
    if (!deliver(event)) {
      if (event.pressed) held.Press(event.code);
      // A release that failed is still on the list, since events are recorded only after delivery,
      // and is tried again here.
      while (!held.Empty()) {
        uint32_t code = held.Last();
        // Taken off before delivery, so the loop ends even when deliver keeps failing.
        held.Release(code);
        deliver({code, false});  // a release that fails too leaves nothing else to do
      }
      return false;
    }
    if (event.pressed) {
      held.Press(event.code);
    } else {
      held.Release(event.code);
    }
  }
  return true;
}

}  // namespace kelvane
