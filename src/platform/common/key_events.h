// Keystrokes as the presses and releases of key codes, for injectors that type through
// numbered keys (X11's XTest, a Wayland virtual keyboard, the kernel's uinput keyboard).
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/key_injector.h"

namespace kelvane {

struct KeyEvent {
  uint32_t code = 0;
  bool pressed = false;

  bool operator==(const KeyEvent&) const = default;
};

// The key that types one stroke, found by the injector: its code, and whether the stroke's
// character sits on the Shift level of that key.
struct ResolvedKey {
  uint32_t code = 0;
  bool withShift = false;
};

// The events that type `strokes`, where keys[i] types strokes[i] (the two are the same
// length). A Shift-level character is typed with `shiftCode` held around it, unless Shift is
// held already. A Release of a key that is not held does nothing. Keys still held after the
// last stroke are released, the most recently pressed first, so that no key is left down.
std::vector<KeyEvent> KeyEventsFor(const std::vector<KeyStroke>& strokes,
                                   const std::vector<ResolvedKey>& keys, uint32_t shiftCode);

// Hands the events to `deliver` in order. When one cannot be delivered, every key pressed
// and not yet released is released through `deliver`, the most recently pressed first; a
// press that failed counts as pressed, since it may have reached the keyboard before the
// failure. The result is then false.
bool DeliverKeyEvents(const std::vector<KeyEvent>& events,
                      const std::function<bool(const KeyEvent&)>& deliver);

}  // namespace kelvane
