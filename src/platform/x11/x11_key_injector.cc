// Key injection through XTest. A Send is planned in full against the current keymap before
// the first fake event, so a stroke that cannot be typed stops it with nothing typed.
#include "platform/x11/x11_key_injector.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <set>

#include "platform/common/key_events.h"
#include "platform/common/named_keys.h"
#include "platform/common/keysyms.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_keysyms.h"

namespace kelvane {
namespace {

// The keymap as the core protocol reports it: `perKeycode` keysyms for each keycode from
// `minKeycode`; column 0 is the unshifted level, column 1 the Shift level.
class Keymap {
 public:
  explicit Keymap(Display* display) {
    XDisplayKeycodes(display, &minKeycode_, &maxKeycode_);
    KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(minKeycode_),
                                       maxKeycode_ - minKeycode_ + 1, &perKeycode_);
    if (syms != nullptr) {
      syms_.assign(syms, syms + (maxKeycode_ - minKeycode_ + 1) * perKeycode_);
      XFree(syms);
    }
  }

  bool Valid() const { return !syms_.empty() && perKeycode_ > 0; }
  int PerKeycode() const { return perKeycode_; }

  // A keycode whose column holds the keysym, or 0.
  unsigned Find(KeySym keysym, int column) const {
    if (column >= perKeycode_) return 0;
    for (int code = minKeycode_; code <= maxKeycode_; ++code) {
      if (At(code, column) == keysym) return static_cast<unsigned>(code);
    }
    return 0;
  }

  // Keycodes that carry no keysym at all, which no keyboard key reaches.
  std::vector<unsigned> Unused() const {
    std::vector<unsigned> codes;
    for (int code = minKeycode_; code <= maxKeycode_; ++code) {
      bool empty = true;
      for (int column = 0; column < perKeycode_ && empty; ++column) {
        empty = At(code, column) == NoSymbol;
      }
      if (empty) codes.push_back(static_cast<unsigned>(code));
    }
    return codes;
  }

  void Set(unsigned code, KeySym keysym) {
    for (int column = 0; column < perKeycode_; ++column) {
      syms_[Index(static_cast<int>(code), column)] = column < 2 ? keysym : NoSymbol;
    }
  }

 private:
  size_t Index(int code, int column) const {
    return static_cast<size_t>((code - minKeycode_) * perKeycode_ + column);
  }
  KeySym At(int code, int column) const { return syms_[Index(code, column)]; }

  int minKeycode_ = 0, maxKeycode_ = -1, perKeycode_ = 0;
  std::vector<KeySym> syms_;
};

// A whole Send resolved before anything is typed: the keycode of each stroke, the spare
// keycodes to give keysyms first, and the Shift key for characters on the Shift level.
struct StrokePlan {
  std::vector<ResolvedKey> keys;  // the keycode of each stroke
  std::vector<std::pair<unsigned, KeySym>> remaps;
  unsigned shiftCode = 0;
};

// Finds the keycode of one stroke in the keymap as it stands, 0 when it has none. Named
// modifiers fall back to their right-hand (or Meta) key.
ResolvedKey FindStroke(const Keymap& keymap, const KeyStroke& stroke, KeySym* keysym) {
  ResolvedKey planned;
  if (stroke.isCharacter) {
    planned.code = keymap.Find(*keysym, 0);
    if (planned.code == 0) {
      planned.code = keymap.Find(*keysym, 1);
      planned.withShift = planned.code != 0;
    }
    if (planned.code == 0 && *keysym < kUnicodeKeysymBase) {
      // Some keymaps carry the Unicode form of a character that also has a legacy keysym.
      KeySym unicode = UnicodeKeysymOf(stroke.character);
      planned.code = keymap.Find(unicode, 0);
      if (planned.code != 0) *keysym = unicode;
    }
    return planned;
  }
  planned.code = keymap.Find(*keysym, 0);
  if (planned.code == 0 && stroke.key == NamedKey::Shift) {
    planned.code = keymap.Find(XK_Shift_R, 0);
  } else if (planned.code == 0 && stroke.key == NamedKey::Control) {
    planned.code = keymap.Find(XK_Control_R, 0);
  } else if (planned.code == 0 && stroke.key == NamedKey::Alt) {
    planned.code = keymap.Find(XK_Meta_L, 0);
  }
  return planned;
}

// Resolves every stroke, borrowing spare keycodes (unused ones first, then the least
// recently borrowed that this Send does not need) for keysyms the keymap lacks. False, with
// *error set, when a stroke cannot be typed.
bool PlanStrokes(Keymap& keymap, const std::vector<KeyStroke>& strokes,
                 const std::vector<unsigned>& borrowOrder, StrokePlan* plan,
                 std::string* error) {
  std::set<unsigned> usedNow;
  std::vector<unsigned> unused = keymap.Unused();
  auto borrow = [&](KeySym keysym) -> unsigned {
    unsigned code = 0;
    if (!unused.empty()) {
      code = unused.front();
      unused.erase(unused.begin());
    } else {
      for (unsigned candidate : borrowOrder) {
        if (usedNow.count(candidate) == 0) {
          code = candidate;
          break;
        }
      }
    }
    if (code == 0) return 0;
    keymap.Set(code, keysym);
    plan->remaps.emplace_back(code, keysym);
    return code;
  };

  for (const KeyStroke& stroke : strokes) {
    KeySym keysym = stroke.isCharacter ? KeysymForCharacter(stroke.character)
                                       : KeysymOfNamedKey(stroke.key);
    if (stroke.isCharacter && keysym == NoSymbol) {
      *error = "The character " + CodePointText(stroke.character) + " cannot be typed";
      return false;
    }
    ResolvedKey planned = FindStroke(keymap, stroke, &keysym);
    if (planned.code == 0) planned.code = borrow(keysym);
    if (planned.code == 0) {
      *error = "No spare keycode is left to type keysym " + std::to_string(keysym);
      return false;
    }
    usedNow.insert(planned.code);
    plan->keys.push_back(planned);
  }

  plan->shiftCode = keymap.Find(XK_Shift_L, 0);
  if (plan->shiftCode == 0) plan->shiftCode = keymap.Find(XK_Shift_R, 0);
  bool needsShift = std::any_of(plan->keys.begin(), plan->keys.end(),
                                [](const ResolvedKey& key) { return key.withShift; });
  if (needsShift && plan->shiftCode == 0) {
    *error = "The keymap has no Shift key";
    return false;
  }
  return true;
}

// Sends the fake key events of the plan. Keys still held at the end are let go, so a
// sequence that pressed without releasing leaves no key stuck down.
void TypePlan(Display* display, const std::vector<KeyStroke>& strokes, const StrokePlan& plan) {
  for (const KeyEvent& event : KeyEventsFor(strokes, plan.keys, plan.shiftCode)) {
    XTestFakeKeyEvent(display, event.code, event.pressed ? True : False, CurrentTime);
  }
}

}  // namespace

X11KeyInjector::X11KeyInjector(std::string displayName) : connection_(std::make_unique<X11Connection>(std::move(displayName))) {}

X11KeyInjector::~X11KeyInjector() { RestoreBorrowed(); }

void X11KeyInjector::RestoreBorrowed() {
  if (borrowed_.empty()) return;
  Display* display = connection_->Get();
  if (display != nullptr && !connection_->TakeReconnected()) {
    Keymap keymap(display);
    if (keymap.Valid()) {
      std::vector<KeySym> empty(static_cast<size_t>(keymap.PerKeycode()), NoSymbol);
      for (const auto& [code, keysym] : borrowed_) {
        XChangeKeyboardMapping(display, static_cast<int>(code), keymap.PerKeycode(),
                               empty.data(), 1);
      }
      XSync(display, False);
    }
  }
  borrowed_.clear();
  borrowOrder_.clear();
}

bool X11KeyInjector::Send(const std::vector<KeyStroke>& strokes) {
  lastError_.clear();
  Display* display = connection_->Get();
  if (display == nullptr) {
    lastError_ = connection_->LastFailureText();
    return false;
  }
  if (connection_->TakeReconnected()) {
    // A new server (or the same one restarted) has its own keymap: nothing is borrowed.
    borrowed_.clear();
    borrowOrder_.clear();
  }
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
    lastError_ = "The display " + connection_->Name() + " has no XTEST extension";
    return false;
  }

  Keymap keymap(display);
  if (!keymap.Valid()) {
    lastError_ = "The keymap of display " + connection_->Name() + " cannot be read";
    return false;
  }

  StrokePlan plan;
  if (!PlanStrokes(keymap, strokes, borrowOrder_, &plan, &lastError_)) return false;

  // Give borrowed keycodes their keysyms before the first event that uses them; the server
  // handles requests in order, so the events below already see the new keymap.
  for (const auto& [code, keysym] : plan.remaps) {
    // The same keysym on both levels, so that a held Shift does not change what it types.
    std::vector<KeySym> row(static_cast<size_t>(keymap.PerKeycode()), NoSymbol);
    for (size_t i = 0; i < row.size() && i < 2; ++i) row[i] = keysym;
    XChangeKeyboardMapping(display, static_cast<int>(code), keymap.PerKeycode(), row.data(),
                           1);
    borrowed_[code] = keysym;
    borrowOrder_.erase(std::remove(borrowOrder_.begin(), borrowOrder_.end(), code),
                       borrowOrder_.end());
    borrowOrder_.push_back(code);
  }

  TypePlan(display, strokes, plan);

  XSync(display, False);
  if (connection_->Broken()) {
    lastError_ = "Connection to display " + connection_->Name() + " lost";
    return false;
  }
  return true;
}

}  // namespace kelvane
