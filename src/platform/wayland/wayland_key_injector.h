// Key injection on a Wayland compositor through one virtual keyboard with a keymap of its own.
// The strokes reach whichever surface has the keyboard focus, as if typed.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/key_injector.h"
#include "platform/wayland/virtual_keyboard.h"
#include "platform/wayland/wayland_keymap.h"

namespace kelvane {

class WaylandKeyInjector : public KeyInjector {
 public:
  // Opens the keyboard at once (and again later when that fails or the compositor went
  // away), so that the seat has a keyboard before the first key string.
  explicit WaylandKeyInjector(std::unique_ptr<VirtualKeyboard> keyboard);
  ~WaylandKeyInjector() override;

  // Every stroke is resolved to a key first; if one cannot be (no compositor, a character
  // that cannot be typed, no spare code left) the result is false and nothing is typed. A
  // character of the US layout is typed on its key, with Shift for the upper level; any other
  // character is given a spare key code, and the keymap is sent again before the keys. Spare
  // codes keep their characters until one is needed for another, so repeated characters cost
  // nothing. Modifiers go as masks along with their keys. When the keys cannot all be sent,
  // those already pressed are released. Returns once the requests are sent, without waiting
  // for the target to handle them.
  bool Send(const std::vector<KeyStroke>& strokes) override;

  // Why the last Send returned false, for diagnostics; empty after a success.
  const std::string& LastError() const { return lastError_; }

 private:
  // Opens the keyboard and gives a fresh one the keymap; false with lastError_ set.
  bool Ready();

  std::unique_ptr<VirtualKeyboard> keyboard_;
  WaylandKeymap keymap_;
  std::string lastError_;
};

}  // namespace kelvane
