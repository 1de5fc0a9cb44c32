// SendKeys notation: a recursive-descent reader over the decoded code points. Strokes are
// collected into a local list and handed out only when the whole string has been read,
// which is what makes a bad string type nothing.
#include "host/sendkeys.h"

#include <array>
#include <cstdint>
#include <utility>

#include "base/text_decoding.h"

namespace kelvane {
namespace {

// One spelling of a key. Keys with several spellings have one row for each.
struct KeyName {
  std::string_view name;
  NamedKey key;
};

// Names must be in upper case: LookUpKeyName folds only the text it is given, so a row with a
// lower-case letter could never match.
constexpr std::array kKeyNames{
    KeyName{"ENTER", NamedKey::Enter},         KeyName{"TAB", NamedKey::Tab},
    KeyName{"ESC", NamedKey::Escape},          KeyName{"BACKSPACE", NamedKey::Backspace},
    KeyName{"BS", NamedKey::Backspace},        KeyName{"BKSP", NamedKey::Backspace},
    KeyName{"DELETE", NamedKey::Delete},       KeyName{"DEL", NamedKey::Delete},
    KeyName{"INSERT", NamedKey::Insert},       KeyName{"INS", NamedKey::Insert},
    KeyName{"HOME", NamedKey::Home},           KeyName{"END", NamedKey::End},
    KeyName{"PGUP", NamedKey::PageUp},         KeyName{"PGDN", NamedKey::PageDown},
    KeyName{"UP", NamedKey::Up},               KeyName{"DOWN", NamedKey::Down},
    KeyName{"LEFT", NamedKey::Left},           KeyName{"RIGHT", NamedKey::Right},
    KeyName{"F1", NamedKey::F1},               KeyName{"F2", NamedKey::F2},
    KeyName{"F3", NamedKey::F3},               KeyName{"F4", NamedKey::F4},
    KeyName{"F5", NamedKey::F5},               KeyName{"F6", NamedKey::F6},
    KeyName{"F7", NamedKey::F7},               KeyName{"F8", NamedKey::F8},
    KeyName{"F9", NamedKey::F9},               KeyName{"F10", NamedKey::F10},
    KeyName{"F11", NamedKey::F11},             KeyName{"F12", NamedKey::F12},
    KeyName{"F13", NamedKey::F13},             KeyName{"F14", NamedKey::F14},
    KeyName{"F15", NamedKey::F15},             KeyName{"F16", NamedKey::F16},
    KeyName{"BREAK", NamedKey::Break},         KeyName{"CAPSLOCK", NamedKey::CapsLock},
    KeyName{"NUMLOCK", NamedKey::NumLock},     KeyName{"SCROLLLOCK", NamedKey::ScrollLock},
    KeyName{"PRTSC", NamedKey::PrintScreen},   KeyName{"HELP", NamedKey::Help},
};

// Modifier bits, in the order a combination such as "+^%" may name them.
constexpr unsigned kShiftBit = 1, kControlBit = 2, kAltBit = 4;

// Compares code point by code point, so the name needs no conversion to 8-bit text first. Only a
// to z are folded: "PgUp" finds PGUP, while any character outside ASCII fits no row.
std::optional<NamedKey> LookUpKeyName(std::u32string_view name) {
  for (const KeyName& entry : kKeyNames) {
    // Equal lengths keep entry.name[i] in range below and stop "F1" from matching "F10".
    if (entry.name.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) {
      char32_t c = name[i];
      if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
      same = c == static_cast<char32_t>(entry.name[i]);
    }
    if (same) return entry.key;
  }
  return std::nullopt;
}

KeyStroke CharacterStroke(char32_t c) {
  KeyStroke stroke;
  stroke.isCharacter = true;
  stroke.character = c;
  return stroke;
}

KeyStroke NamedStroke(NamedKey key, KeyStroke::Action action = KeyStroke::Action::Tap) {
  KeyStroke stroke;
  stroke.action = action;
  stroke.key = key;
  return stroke;
}

// Reads one string, once: ReadAll moves the strokes out. The Read methods share pos_ and strokes_
// and return false on the first error without undoing either, which is harmless because ReadAll
// then gives nullopt and the partial list goes with the reader.
class Reader {
 public:
  explicit Reader(std::u32string text) : text_(std::move(text)) {}

  std::optional<std::vector<KeyStroke>> ReadAll() {
    if (!ReadSequence(0, 0)) return std::nullopt;
    if (pos_ != text_.size()) return std::nullopt;  // a ")" with no "(" before it
    return std::move(strokes_);
  }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }

  // Items up to the end of the text or an unconsumed ")".
  bool ReadSequence(unsigned held, int depth) {
    // The ")" is left in place so that the caller decides: ReadGroup consumes it as its own end,
    // ReadAll refuses it as a stray one.
    while (!AtEnd() && text_[pos_] != U')') {
      if (!ReadItem(held, depth)) return false;
    }
    return true;
  }

  // Any modifiers, then one key, brace or group with those modifiers held around it.
  bool ReadItem(unsigned held, int depth) {
    // Holds just the modifiers this item pressed itself. In "+(a+b)" the inner "+" finds the shift
    // bit already set and adds nothing, so the strokes are Shift press, a, b, Shift release, and b
    // does not end the hold of the group.
    std::vector<NamedKey> pressed;
    unsigned nowHeld = held;
    while (!AtEnd()) {
      unsigned bit = 0;
      NamedKey key = NamedKey::Shift;
      switch (text_[pos_]) {
        case U'+': bit = kShiftBit; key = NamedKey::Shift; break;
        case U'^': bit = kControlBit; key = NamedKey::Control; break;
        case U'%': bit = kAltBit; key = NamedKey::Alt; break;
        default: break;
      }
      if (bit == 0) break;
      ++pos_;
      if ((nowHeld & bit) == 0) {
        nowHeld |= bit;
        pressed.push_back(key);
        strokes_.push_back(NamedStroke(key, KeyStroke::Action::Press));
      }
    }
    // nowHeld, not held, goes down, so that a group knows the modifiers written directly before
    // it.
    if (!ReadAtom(nowHeld, depth)) return false;
    for (auto it = pressed.rbegin(); it != pressed.rend(); ++it) {
      strokes_.push_back(NamedStroke(*it, KeyStroke::Action::Release));
    }
    return true;
  }

  // Reads exactly one key, brace or group. "+", "^" and "%" do not get this far, as ReadItem
  // consumes them first; typing one of them takes braces.
  bool ReadAtom(unsigned held, int depth) {
    if (AtEnd()) return false;  // a modifier with nothing after it
    char32_t c = text_[pos_];
    switch (c) {
      case U')':
        return false;  // a modifier right before the end of a group
      case U'}':
        return false;  // a closing brace with no opening one
      case U'~':
        ++pos_;
        strokes_.push_back(NamedStroke(NamedKey::Enter));
        return true;
      case U'(':
        return ReadGroup(held, depth);
      case U'{':
        return ReadBrace();
      default:
        ++pos_;
        strokes_.push_back(CharacterStroke(c));
        return true;
    }
  }

  bool ReadGroup(unsigned held, int depth) {
    // The outermost group arrives with depth 0, so 64 nested groups pass and the 65th is refused.
    // This also bounds the recursion through ReadSequence, ReadItem and ReadAtom.
    if (depth >= kSendKeysMaxNesting) return false;
    ++pos_;  // "("
    size_t start = pos_;
    if (!ReadSequence(held, depth + 1)) return false;
    if (AtEnd()) return false;       // no ")"
    if (pos_ == start) return false;  // "()"
    ++pos_;  // ")"
    return true;
  }

  // "{" content "}". The first character of the content may itself be "}" (as in "{}}"
  // and "{} 3}"); the content then runs to the next "}".
  bool ReadBrace() {
    ++pos_;  // "{"
    if (AtEnd()) return false;
    size_t start = pos_;
    // The search starts one past the first content character. For "{}}" start is 1 and close is 2,
    // giving the content "}"; for "{}" nothing is found and the string is invalid.
    size_t close = text_.find(U'}', start + 1);
    if (close == std::u32string::npos) return false;
    // A view into text_, which must therefore stay unchanged while content and name are in use.
    std::u32string_view content(text_.data() + start, close - start);
    pos_ = close + 1;

    std::u32string_view name = content;
    int count = 1;
    // The last space separates the count. A space at index 0 is the key itself: "{ }" types one
    // space, and "{  3}" splits at index 1 into the name " " and the count 3.
    size_t space = content.rfind(U' ');
    if (space != std::u32string_view::npos && space > 0) {
      std::optional<int> parsed = ParseCount(content.substr(space + 1));
      if (!parsed) return false;
      count = *parsed;
      name = content.substr(0, space);
    }

    KeyStroke stroke;
    // A single character is taken literally before names are looked up, so a one-letter key name
    // in the table would never be reached.
    if (name.size() == 1) {
      stroke = CharacterStroke(name[0]);
    } else {
      std::optional<NamedKey> key = LookUpKeyName(name);
      if (!key) return false;
      stroke = NamedStroke(*key);
    }
    // A count of 0 inserts nothing here, but modifiers around it are still pressed and released:
    // "+{a 0}" leaves a Shift press and a Shift release.
    strokes_.insert(strokes_.end(), static_cast<size_t>(count), stroke);
    return true;
  }

  // Accepts ASCII digits only; leading zeros are allowed, so "007" is 7.
  static std::optional<int> ParseCount(std::u32string_view digits) {
    if (digits.empty()) return std::nullopt;
    int value = 0;
    for (char32_t d : digits) {
      if (d < U'0' || d > U'9') return std::nullopt;
      value = value * 10 + static_cast<int>(d - U'0');
      // Checked after every digit, so value is at most 1000 before the next multiplication and
      // cannot overflow however long the digits run.
      if (value > kSendKeysMaxRepeat) return std::nullopt;
    }
    return value;
  }

  std::u32string text_;
  // Index of the next unread code point; it only moves forward.
  size_t pos_ = 0;
  std::vector<KeyStroke> strokes_;
};

}  // namespace

std::optional<std::vector<KeyStroke>> ParseSendKeys(std::string_view keys) {
  return ParseSendKeys(DecodeUtf8OrLatin1(keys));
}

// Each call has its own Reader, so nothing carries over from one string to the next.
std::optional<std::vector<KeyStroke>> ParseSendKeys(std::u32string keys) {
  return Reader(std::move(keys)).ReadAll();
}

}  // namespace kelvane
