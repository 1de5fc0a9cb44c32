// Key strings to the key injector.
#include "host/keystrokes.h"

#include "host/sendkeys.h"
#include "state/kelvane.h"

namespace kelvane {

bool SendKeyString(Kelvane& form, const std::string& keys) {
  // Read in the platform's code page: what is typed is what the window shows.
  auto strokes = ParseSendKeys(form.platform.decodeConfigText(keys));
  if (!strokes) return false;
  return form.platform.keys.Send(*strokes);
}

}  // namespace kelvane
