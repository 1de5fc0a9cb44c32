// Delivers keystrokes to the active window as if typed, without waiting for them to be
// processed. The keystrokes come parsed from SendKeys notation (host/sendkeys.h).
#pragma once
#include <cstdint>
#include <vector>

namespace kelvane {

// Keys that are not characters. Modifiers are held with Press and let go with Release.
enum class NamedKey : uint8_t {
  Shift, Control, Alt,
  Enter, Tab, Escape, Backspace, Delete, Insert, Home, End, PageUp, PageDown,
  Up, Down, Left, Right,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13, F14, F15, F16,
  Break, CapsLock, NumLock, ScrollLock, PrintScreen, Help,
};

struct KeyStroke {
  enum class Action : uint8_t { Tap, Press, Release };
  Action action = Action::Tap;
  bool isCharacter = false;      // true: `character` is typed; false: `key`
  char32_t character = 0;        // a Unicode code point
  NamedKey key = NamedKey::Enter;

  bool operator==(const KeyStroke&) const = default;
};

class KeyInjector {
 public:
  virtual ~KeyInjector() = default;

  // Queues the strokes, in order, to the active window. False when they could not be
  // delivered (no display, a key that cannot be typed); then nothing was typed if the
  // failure was known before the first stroke.
  virtual bool Send(const std::vector<KeyStroke>& strokes) = 0;
};

}  // namespace kelvane
