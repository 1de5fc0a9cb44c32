// Sending a key string in SendKeys notation to the active window.
#pragma once
#include <string>

#include "platform/key_injector.h"
#include "platform/platform.h"

namespace kelvane {

// Reads the key string as `decode` reads configured text (the platform's decodeConfigText),
// parses it and hands the strokes to the key injector without waiting for them to be
// processed. False, with nothing typed, when the notation is invalid; false too when the
// injector could not deliver them.
bool SendKeyString(KeyInjector& injector, ConfigTextDecoder decode, const std::string& keys);

}  // namespace kelvane
