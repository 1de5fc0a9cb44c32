// The outside world as the core reaches it: one reference per seam. The program wires the
// real implementations, the tests the simulated ones; the core never knows which.
#pragma once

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
};

}  // namespace kelvane
