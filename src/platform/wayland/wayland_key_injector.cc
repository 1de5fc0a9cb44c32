// Key injection through the virtual keyboard. A Send is planned in full on a copy of the
// keymap; only a plan that can be typed replaces the keymap and reaches the keyboard.
#include "platform/wayland/wayland_key_injector.h"

#include <set>

#include "platform/common/key_events.h"
#include "platform/common/named_keys.h"
#include "platform/common/us_layout.h"

namespace kelvane {
namespace {

uint32_t ModifierMaskOf(uint32_t code) {
  switch (code) {
    case kEvdevLeftShift: return WaylandKeymap::kShiftMask;
    case kEvdevLeftControl: return WaylandKeymap::kControlMask;
    case kEvdevLeftAlt: return WaylandKeymap::kAltMask;
    default: return 0;
  }
}

// Resolves every stroke on `keymap`, giving spare codes to keysyms it lacks. False, with
// *error set, when a stroke cannot be typed; *changed tells whether spare codes were given.
bool PlanKeys(WaylandKeymap& keymap, const std::vector<KeyStroke>& strokes,
              std::vector<ResolvedKey>* keys, bool* changed, std::string* error) {
  std::set<uint32_t> inUse;
  for (const KeyStroke& stroke : strokes) {
    ResolvedKey key;
    if (!stroke.isCharacter) {
      key.code = EvdevCodeOfNamedKey(stroke.key);
    } else {
      uint32_t keysym = KeysymOfCharacter(stroke.character);
      if (keysym == 0) {
        *error = "The character " + CodePointText(stroke.character) + " cannot be typed";
        return false;
      }
      key = keymap.Find(keysym);
      if (key.code == 0) {
        key.code = keymap.Borrow(keysym, inUse);
        *changed = true;
      } else {
        keymap.Touch(key.code);
      }
      if (key.code == 0) {
        *error = "No spare key code is left to type " + CodePointText(stroke.character);
        return false;
      }
    }
    inUse.insert(key.code);
    keys->push_back(key);
  }
  return true;
}

}  // namespace

WaylandKeyInjector::WaylandKeyInjector(std::unique_ptr<VirtualKeyboard> keyboard)
    : keyboard_(std::move(keyboard)) {
  Ready();  // a failure here is only remembered: Send tries again
}

WaylandKeyInjector::~WaylandKeyInjector() = default;

bool WaylandKeyInjector::Ready() {
  bool fresh = false;
  if (!keyboard_->Open(&fresh)) {
    lastError_ = keyboard_->LastError();
    return false;
  }
  if (!fresh) return true;
  std::string text = keymap_.Compile(&lastError_);
  if (text.empty()) return false;
  if (!keyboard_->SetKeymap(text) || !keyboard_->Flush()) {
    lastError_ = keyboard_->LastError();
    return false;
  }
  return true;
}

bool WaylandKeyInjector::Send(const std::vector<KeyStroke>& strokes) {
  lastError_.clear();
  if (!Ready()) return false;

  WaylandKeymap planned = keymap_;
  std::vector<ResolvedKey> keys;
  bool changed = false;
  if (!PlanKeys(planned, strokes, &keys, &changed, &lastError_)) return false;
  if (changed) {
    std::string text = planned.Compile(&lastError_);
    if (text.empty()) return false;
    if (!keyboard_->SetKeymap(text)) {
      lastError_ = keyboard_->LastError();
      return false;
    }
  }
  keymap_ = std::move(planned);

  uint32_t modifiers = 0;
  auto deliver = [&](const KeyEvent& event) {
    if (!keyboard_->Key(event.code, event.pressed)) return false;
    uint32_t mask = ModifierMaskOf(event.code);
    if (mask == 0) return true;
    modifiers = event.pressed ? (modifiers | mask) : (modifiers & ~mask);
    return keyboard_->Modifiers(modifiers);
  };
  bool delivered = DeliverKeyEvents(KeyEventsFor(strokes, keys, kEvdevLeftShift), deliver);
  if (!delivered) {
    lastError_ = keyboard_->LastError();
    if (modifiers != 0) keyboard_->Modifiers(0);
    keyboard_->Flush();
    return false;
  }
  if (!keyboard_->Flush()) {
    lastError_ = keyboard_->LastError();
    return false;
  }
  return true;
}

}  // namespace kelvane
