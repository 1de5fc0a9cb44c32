// Key injection on Windows through SendInput: the strokes reach the window with the keyboard
// focus, as if typed. A Send is planned in full first and handed to SendInput as one array,
// so other input cannot come between its keys.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/key_injector.h"

namespace kelvane {

// One keyboard input of the plan: a virtual key (with the extended-key flag for the keys of
// the navigation block and the right-hand keys), or a UTF-16 code unit typed through
// KEYEVENTF_UNICODE.
struct Win32KeyInput {
  uint16_t virtualKey = 0;
  uint16_t unicode = 0;  // used when virtualKey is 0
  bool keyUp = false;
  bool extended = false;

  bool operator==(const Win32KeyInput&) const = default;
};

// The virtual key of a named key, and whether it is an extended key.
uint16_t VirtualKeyOf(NamedKey key, bool* extended);

// What VkKeyScanW answers for a character of the active layout: the virtual key in the low
// byte and the shift state (1 Shift, 2 Ctrl, 4 Alt) in the high byte, or -1 when the layout
// has no key for it. Tests give their own.
using KeyScan = std::function<int16_t(char16_t)>;

// Plans the strokes. A character that the layout types with its key alone, or with Shift,
// is typed as that key (with Shift added around it when it needs Shift and Shift is not held),
// so that held modifiers act on it as on a typed key (^c is Ctrl+C). Any other character,
// including one beyond the Basic Multilingual Plane (as its two surrogates), is typed as
// Unicode input. Modifiers still held at the end are let go. False, with *error set, for a
// character that is not a Unicode scalar value.
bool PlanWin32Input(const std::vector<KeyStroke>& strokes, const KeyScan& keyScan,
                    std::vector<Win32KeyInput>* plan, std::string* error);

class Win32KeyInjector final : public KeyInjector {
 public:
  // Plans against the keyboard layout of the foreground window's thread and sends the plan
  // with one SendInput call. False when planning fails or SendInput did not take every input
  // (another desktop is active, or a program of higher integrity has the focus).
  bool Send(const std::vector<KeyStroke>& strokes) override;

  const std::string& LastError() const { return lastError_; }

 private:
  std::string lastError_;
};

}  // namespace kelvane
