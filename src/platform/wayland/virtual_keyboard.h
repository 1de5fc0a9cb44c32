// A keyboard that a program types on: the narrow seam under the Wayland key injector, with
// the compositor's virtual-keyboard protocol behind it in the program and a fake that
// records what it is given in the tests. Key codes are evdev codes (the keymap's less 8).
#pragma once
#include <cstdint>
#include <string>

namespace kelvane {

class VirtualKeyboard {
 public:
  virtual ~VirtualKeyboard() = default;

  // Makes sure the keyboard exists, connecting first if needed. True when it does; *fresh
  // is then true when it was made by this call (it has no keymap yet, and any keys the old
  // one held are gone with it). False, with LastError set, when it cannot be made.
  virtual bool Open(bool* fresh) = 0;
  // Gives the keyboard a keymap (XKB text, format v1); the keys that follow use it.
  virtual bool SetKeymap(const std::string& text) = 0;
  // Presses or releases a key.
  virtual bool Key(uint32_t code, bool pressed) = 0;
  // The modifiers held (a mask of the keymap's modifier indices); none latched or locked.
  virtual bool Modifiers(uint32_t depressed) = 0;
  // Sends everything queued. False when it could not be sent.
  virtual bool Flush() = 0;
  // Why the last call returned false.
  virtual std::string LastError() const = 0;
};

}  // namespace kelvane
