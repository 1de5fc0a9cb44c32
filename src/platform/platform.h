// The outside world as the core reaches it: one reference per seam. The program wires the
// real implementations, the tests the simulated ones; the core never knows which.
#pragma once
#include <string>
#include <string_view>

#include "base/text_decoding.h"
#include "platform/key_injector.h"
#include "platform/media_player.h"
#include "platform/power.h"
#include "platform/process.h"
#include "platform/program_launcher.h"
#include "platform/profile_store.h"
#include "platform/pump.h"
#include "platform/serial_port.h"
#include "platform/timer.h"
#include "platform/view.h"
#include "platform/window_system.h"

namespace kelvane {

// The characters of configured 8-bit text, read as the platform's INI files are written.
using ConfigTextDecoder = std::u32string (*)(std::string_view bytes);

struct Platform {
  Pump& pump;
  View& view;
  SerialPort& serial;
  WindowSystem& windows;
  KeyInjector& keys;
  Power& power;
  ProfileStore& profiles;
  Process& process;
  ProgramLauncher& programs;
  MediaPlayer& media;
  // How the key strings are read before they are parsed: UTF-8, and a byte outside UTF-8 as
  // the Latin-1 character of the same code, unless the platform has a code page of its own
  // for such text (Windows: its ANSI code page), as its window shows the same text.
  ConfigTextDecoder decodeConfigText = DecodeUtf8OrLatin1;
};

}  // namespace kelvane
