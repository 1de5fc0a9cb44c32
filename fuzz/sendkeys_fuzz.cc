// The SendKeys parser on any text. A string it accepts holds its modifiers properly: each
// Press let go by a Release of the same key, innermost first, nothing held at the end.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/sendkeys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelvane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto strokes = ParseSendKeys(text);
  if (!strokes) return 0;
  std::vector<NamedKey> held;
  for (const KeyStroke& stroke : *strokes) {
    if (stroke.action == KeyStroke::Action::Press) {
      if (stroke.isCharacter) std::abort();
      for (NamedKey key : held) {
        if (key == stroke.key) std::abort();  // a held modifier is not pressed again
      }
      held.push_back(stroke.key);
    } else if (stroke.action == KeyStroke::Action::Release) {
      if (held.empty() || stroke.isCharacter || held.back() != stroke.key) std::abort();
      held.pop_back();
    }
  }
  if (!held.empty()) std::abort();
  return 0;
}
