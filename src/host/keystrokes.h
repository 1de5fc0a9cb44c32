// Sending a key string in SendKeys notation to the active window.
#pragma once
#include <string>

#include "platform/key_injector.h"

namespace kelvane {

// Parses the key string and hands the strokes to the key injector without waiting for them
// to be processed. False, with nothing typed, when the notation is invalid; false too when
// the injector could not deliver them.
bool SendKeyString(KeyInjector& injector, const std::string& keys);

}  // namespace kelvane
