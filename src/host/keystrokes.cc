// Key strings to the key injector.
#include "host/keystrokes.h"

#include "host/sendkeys.h"

namespace kelvane {

bool SendKeyString(KeyInjector& injector, const std::string& keys) {
  // Read in the platform's code page: what is typed is what the window shows.
  auto strokes = ParseSendKeys(injector.DecodeConfigText(keys));
  if (!strokes) return false;
  return injector.Send(*strokes);
}

}  // namespace kelvane
