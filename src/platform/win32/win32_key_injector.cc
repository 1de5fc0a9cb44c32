// Planning and sending keyboard input.
#include "platform/win32/win32_key_injector.h"

#include "platform/win32/windows_api.h"

namespace kelvane {

// Turns key strokes into Win32 keyboard input in two stages. PlanWin32Input works without calling
// the system: it maps named keys through VirtualKeyOf, asks the supplied scan function how the
// layout types a character, and builds a list of key-down and key-up entries. Send supplies that
// function from the foreground thread's layout, converts the finished list to INPUT records and
// passes them on in one call. A planning error therefore stops before a key is sent.
uint16_t VirtualKeyOf(NamedKey key, bool* extended) {
  *extended = false;
  auto ext = [&](uint16_t vk) {
    *extended = true;
    return vk;
  };
  switch (key) {
    case NamedKey::Shift:
      return VK_SHIFT;
    case NamedKey::Control:
      return VK_CONTROL;
    case NamedKey::Alt:
      return VK_MENU;
    case NamedKey::Enter:
      return VK_RETURN;
    case NamedKey::Tab:
      return VK_TAB;
    case NamedKey::Escape:
      return VK_ESCAPE;
    case NamedKey::Backspace:
      return VK_BACK;
    case NamedKey::Delete:
      return ext(VK_DELETE);
    case NamedKey::Insert:
      return ext(VK_INSERT);
    case NamedKey::Home:
      return ext(VK_HOME);
    case NamedKey::End:
      return ext(VK_END);
    case NamedKey::PageUp:
      return ext(VK_PRIOR);
    case NamedKey::PageDown:
      return ext(VK_NEXT);
    case NamedKey::Up:
      return ext(VK_UP);
    case NamedKey::Down:
      return ext(VK_DOWN);
    case NamedKey::Left:
      return ext(VK_LEFT);
    case NamedKey::Right:
      return ext(VK_RIGHT);
    case NamedKey::F1:
      return VK_F1;
    case NamedKey::F2:
      return VK_F2;
    case NamedKey::F3:
      return VK_F3;
    case NamedKey::F4:
      return VK_F4;
    case NamedKey::F5:
      return VK_F5;
    case NamedKey::F6:
      return VK_F6;
    case NamedKey::F7:
      return VK_F7;
    case NamedKey::F8:
      return VK_F8;
    case NamedKey::F9:
      return VK_F9;
    case NamedKey::F10:
      return VK_F10;
    case NamedKey::F11:
      return VK_F11;
    case NamedKey::F12:
      return VK_F12;
    case NamedKey::F13:
      return VK_F13;
    case NamedKey::F14:
      return VK_F14;
    case NamedKey::F15:
      return VK_F15;
    case NamedKey::F16:
      return VK_F16;
    case NamedKey::Break:
      return ext(VK_CANCEL);  // as SendKeys types {BREAK}
    case NamedKey::CapsLock:
      return VK_CAPITAL;
    case NamedKey::NumLock:
      return ext(VK_NUMLOCK);
    case NamedKey::ScrollLock:
      return VK_SCROLL;
    case NamedKey::PrintScreen:
      return ext(VK_SNAPSHOT);
    case NamedKey::Help:
      return VK_HELP;
  }
  return 0;
}

bool PlanWin32Input(const std::vector<KeyStroke>& strokes, const KeyScan& keyScan,
                    std::vector<Win32KeyInput>* plan, std::string* error) {
  // Built aside, so *plan is left alone when a bad character ends the planning.
  std::vector<Win32KeyInput> out;
  std::vector<Win32KeyInput> held;  // modifiers pressed and not yet released, in order
  // Looks at this plan's own presses, not at the state of the real keyboard.
  auto isHeld = [&](uint16_t vk) {
    for (const Win32KeyInput& h : held) {
      if (h.virtualKey == vk) return true;
    }
    return false;
  };
  for (const KeyStroke& stroke : strokes) {
    if (!stroke.isCharacter) {
      Win32KeyInput input;
      input.virtualKey = VirtualKeyOf(stroke.key, &input.extended);
      // An action that is neither Press nor Release passes this test and the one below, giving a
      // key-down followed by a key-up.
      if (stroke.action != KeyStroke::Action::Release) {
        out.push_back(input);
        // A repeated Press is sent again but listed once, so the closing loop releases the key
        // once.
        if (stroke.action == KeyStroke::Action::Press && !isHeld(input.virtualKey)) {
          held.push_back(input);
        }
      }
      if (stroke.action != KeyStroke::Action::Press) {
        input.keyUp = true;
        out.push_back(input);
        if (stroke.action == KeyStroke::Action::Release) {
          for (auto it = held.begin(); it != held.end(); ++it) {
            if (it->virtualKey == input.virtualKey) {
              held.erase(it);
              break;
            }
          }
        }
      }
      continue;
    }
    const char32_t c = stroke.character;
    // Surrogate values are halves of a UTF-16 pair, not characters by themselves.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      *error = "not a Unicode character: " + std::to_string(static_cast<uint32_t>(c));
      return false;
    }
    if (c <= 0xFFFF) {
      // With no scan function the answer is -1, and the character is typed as Unicode.
      const int16_t scan = keyScan ? keyScan(static_cast<char16_t>(c)) : int16_t{-1};
      // For example 0x0141 splits into shift state 1 and virtual key 0x41: the A key with Shift.
      const int shiftState = scan == -1 ? -1 : (scan >> 8) & 0xff;
      const uint16_t vk = static_cast<uint16_t>(scan & 0xff);
      // Characters that need Ctrl or Alt, such as AltGr ones with state 6, go to the Unicode
      // branch.
      if (scan != -1 && (shiftState == 0 || shiftState == 1) && vk != 0) {
        // If Shift is already held, adding it here would also release it and end the caller's hold
        // early.
        const bool addShift = shiftState == 1 && !isHeld(VK_SHIFT);
        if (addShift) out.push_back({VK_SHIFT, 0, false, false});
        out.push_back({vk, 0, false, false});
        out.push_back({vk, 0, true, false});
        if (addShift) out.push_back({VK_SHIFT, 0, true, false});
        continue;
      }
    }
    std::vector<uint16_t> units;
    if (c <= 0xFFFF) {
      units.push_back(static_cast<uint16_t>(c));
    } else {
      // U+1F600 leaves 0xF600: the top ten bits, 0x3D, give 0xD83D and the low ten, 0x200, give
      // 0xDE00.
      const uint32_t v = static_cast<uint32_t>(c) - 0x10000;
      units.push_back(static_cast<uint16_t>(0xD800 + (v >> 10)));
      units.push_back(static_cast<uint16_t>(0xDC00 + (v & 0x3FF)));
    }
    for (uint16_t unit : units) out.push_back({0, unit, false, false});
    for (uint16_t unit : units) out.push_back({0, unit, true, false});
  }
  // Keys still held are let go, last pressed first.
  for (auto it = held.rbegin(); it != held.rend(); ++it) {
    // The copy keeps the extended flag, so the release names the same key as the press.
    Win32KeyInput up = *it;
    up.keyUp = true;
    out.push_back(up);
  }
  *plan = std::move(out);
  return true;
}

bool Win32KeyInjector::Send(const std::vector<KeyStroke>& strokes) {
  // Cleared first, so LastError speaks of the latest Send.
  lastError_.clear();
  // The layout of the thread that will receive the keys.
  const HWND foreground = GetForegroundWindow();
  // Thread 0 means the calling thread, whose layout serves when there is no foreground window.
  const HKL layout =
      GetKeyboardLayout(foreground ? GetWindowThreadProcessId(foreground, nullptr) : 0);
  KeyScan scan = [layout](char16_t c) {
    return static_cast<int16_t>(VkKeyScanExW(static_cast<WCHAR>(c), layout));
  };
  std::vector<Win32KeyInput> plan;
  if (!PlanWin32Input(strokes, scan, &plan, &lastError_)) return false;
  if (plan.empty()) return true;
  // The records start zeroed; a zero time lets the system stamp the events itself.
  std::vector<INPUT> inputs(plan.size());
  for (size_t i = 0; i < plan.size(); ++i) {
    INPUT& input = inputs[i];
    input.type = INPUT_KEYBOARD;
    const Win32KeyInput& p = plan[i];
    if (p.virtualKey != 0) {
      input.ki.wVk = p.virtualKey;
      // The scan code comes from the same layout as the plan, for programs that read scan codes
      // instead of virtual keys.
      input.ki.wScan = static_cast<WORD>(MapVirtualKeyExW(p.virtualKey, MAPVK_VK_TO_VSC, layout));
      input.ki.dwFlags = (p.keyUp ? KEYEVENTF_KEYUP : 0) | (p.extended ? KEYEVENTF_EXTENDEDKEY : 0);
    } else {
      input.ki.wVk = 0;
      // With KEYEVENTF_UNICODE the code unit travels in wScan, and wVk must be 0.
      input.ki.wScan = p.unicode;
      input.ki.dwFlags = KEYEVENTF_UNICODE | (p.keyUp ? KEYEVENTF_KEYUP : 0);
    }
  }
  const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  // A partly taken array is a failure too, though the inputs already taken are not called back.
  if (sent != inputs.size()) {
    lastError_ = "SendInput took " + std::to_string(sent) + " of " + std::to_string(inputs.size()) +
                 " inputs (" + std::to_string(GetLastError()) + ")";
    return false;
  }
  return true;
}

}  // namespace kelvane
