// Key strings to the key injector.
#include "host/keystrokes.h"

#include "host/sendkeys.h"

namespace kelvane {

bool SendKeyString(KeyInjector& injector, ConfigTextDecoder decode, const std::string& keys) {
  // Read in the platform's code page: what is typed is what the window shows.
  auto strokes = ParseSendKeys(decode(keys));
  if (!strokes) return false;
  return injector.Send(*strokes);
}

}  // namespace kelvane
