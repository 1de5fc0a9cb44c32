// The keymap a Wayland virtual keyboard types with: the keys of the US layout, and spare key
// codes that are given the keysyms of other characters as they are needed. Codes are evdev
// codes; only those whose keymap code (evdev + 8) is at most 255 are used, since X clients
// under Xwayland cannot see higher ones.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/common/key_events.h"
#include "platform/key_injector.h"

namespace kelvane {

// The highest evdev code used: keymap code 255.
constexpr uint32_t kWaylandMaxEvdevCode = 255 - 8;

class WaylandKeymap {
 public:
  WaylandKeymap();

  // The key of a keysym: a layout key (withShift for its upper level) or a spare code that
  // carries it. Code 0 when the keymap has it nowhere.
  ResolvedKey Find(uint32_t keysym) const;
  // Gives a spare code the keysym: a code never given out first, then the one given out
  // longest ago that is not in `inUse`. 0 when none is left.
  uint32_t Borrow(uint32_t keysym, const std::set<uint32_t>& inUse);
  // Marks a spare code as just used, so that it is the last to be given away again.
  void Touch(uint32_t code);

  // The keymap as XKB text (format v1), compiled and checked with xkbcommon; empty with
  // *error set when it does not compile.
  std::string Compile(std::string* error) const;

  // The modifier masks of the keymap's Shift, Control and Alt (Mod1).
  static constexpr uint32_t kShiftMask = 1u << 0;
  static constexpr uint32_t kControlMask = 1u << 2;
  static constexpr uint32_t kAltMask = 1u << 3;

 private:
  struct Symbols {
    uint32_t lower = 0;
    uint32_t upper = 0;
  };
  std::map<uint32_t, Symbols> layout_;   // evdev code -> keysyms of the US layout's keys
  std::map<uint32_t, uint32_t> spare_;   // evdev code -> keysym given to it
  std::vector<uint32_t> neverGiven_;     // spare codes not given out yet, next first
  std::vector<uint32_t> givenOrder_;     // given-out spare codes, longest ago first
};

// The keysym that types a character: the one xkbcommon gives it (a legacy keysym where one
// exists); tab, line feed, carriage return, backspace, escape and delete give their keys'
// keysyms. 0 for characters that cannot be typed: other control characters, surrogates, and
// beyond U+10FFFF.
uint32_t KeysymOfCharacter(char32_t character);

}  // namespace kelvane
