// The whole simulated platform in one object, for tests: every seam's simulated
// implementation, sharing one journal and one virtual clock, plus the real portable INI
// store over files held in memory.
#pragma once
#include "config/ini_store.h"
#include "platform/platform.h"
#include "platform/sim/sim_devices.h"
#include "platform/sim/memory_file_system.h"
#include "platform/sim/sim_journal.h"
#include "platform/sim/sim_pump.h"
#include "platform/sim/sim_serial_port.h"
#include "platform/sim/sim_view.h"
#include "platform/sim/sim_window_system.h"

namespace kelvane {

struct SimPlatform {
  explicit SimPlatform(int64_t quantumUs = 10)
      : pump(quantumUs, &journal), serial(pump, &journal), view(&journal), windows(pump), profiles(files) {}

  Platform Seams() {
    return Platform{pump, view, serial, windows, keys, power, profiles, process, programs, media};
  }

  SimJournal journal;
  SimPump pump;
  SimSerialPort serial;
  SimView view;
  SimWindowSystem windows;
  SimKeyInjector keys;
  SimPower power;
  MemoryFileSystem files;
  IniFileStore profiles;
  SimProcess process;
  SimProgramLauncher programs;
  SimMediaPlayer media;
};

}  // namespace kelvane
