// The listening commands, on the real implementations of the seams.
#include "listening.h"

#include <QCoreApplication>

#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>

#include "config/ini_store.h"
#include "platform/common/console_view.h"
#include "platform/logind/logind_power.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_process.h"
#include "platform/posix/posix_serial_port.h"
#include "platform/posix/serial_device_name.h"
#include "platform/posix/signal_watcher.h"
#include "platform/qt/qt_pump.h"
#include "platform/x11/x11_key_injector.h"
#include "platform/x11/x11_window_system.h"
#include "platform/timer.h"
#include "program/bus_monitor.h"
#include "program/button_learner.h"
#include "state/kelvane.h"

namespace kelvane {

int RunListening(const CommandLine& line, const std::string& iniPath, bool iniFound, int argc,
                 char** argv) {
  QCoreApplication app(argc, argv);
  QtPump pump;
  // A configuration error is a message box: on standard error, and the program ends.
  ConsoleView view(std::cerr, std::cerr);
  PosixSerialPort serial(pump);
  X11WindowSystem windows("");
  X11KeyInjector keys("");
  LogindPower power;
  PosixFileSystem files;
  IniFileStore profiles(files);
  PosixProcess process;
  Platform platform{pump, view, serial, windows, keys, power, profiles, process};
  Kelvane form(platform);

  form.oIniFile.SetPath(iniPath);
  if (iniFound) LoadListenConfiguration(form);

  std::string error;
  if (!OpenListenPort(form, line.devicePath, &error)) {
    std::cerr << "kelvane: cannot listen: " << error << "\n";
    return 1;
  }
  SerialSettings settings;
  settings.commPort = form.iComPort;
  settings.device = line.devicePath.empty() ? form.sComDevice : line.devicePath;
  std::cerr << "kelvane: listening on " << SerialDeviceName(settings) << " at 9600 8E1"
            << (iniFound ? " with the definitions of " + iniPath : ", without an INI file")
            << "; nothing is sent. Ctrl+C ends.\n";

  auto clock = [] { return BusTime(std::chrono::steady_clock::now().time_since_epoch()); };
  int status = 0;
  auto end = [&](int exitStatus) {
    status = exitStatus;
    serial.Close();
    pump.Quit();
  };

  std::ofstream record;
  std::unique_ptr<BusMonitor> monitor;
  std::unique_ptr<LearnSession> learn;
  if (line.monitor) {
    if (!line.recordPath.empty()) {
      record.open(line.recordPath, std::ios::out | std::ios::trunc);
      if (!record) {
        std::cerr << "kelvane: cannot write the recording " << line.recordPath << "\n";
        return 1;
      }
    }
    monitor = std::make_unique<BusMonitor>(form, std::cout, record.is_open() ? &record : nullptr,
                                           clock);
    monitor->Start();
  } else {
    learn = std::make_unique<LearnSession>(form, line.learnName, std::cout, clock, LearnTiming{},
                                           end);
    learn->Start();
  }

  // The end: a stop signal, or the device gone (an unplugged adapter, the virtual bus ended).
  auto finish = [&](int exitStatus) {
    if (monitor) monitor->Finish();
    if (record.is_open()) record.flush();
    end(exitStatus);
  };
  SignalWatcher stopSignals;
  if (!stopSignals.Start(pump, [&] { finish(learn ? 1 : 0); }, &error)) {
    std::cerr << "kelvane: signals will end the program at once: " << error << "\n";
  }
  std::unique_ptr<Timer> watch = pump.CreateTimer("DeviceWatch");
  watch->SetOnTick([&] {
    if (!serial.DeviceLost()) return;
    watch->SetEnabled(false);
    std::cerr << "kelvane: the serial device is gone\n";
    finish(monitor ? 0 : 1);
  });
  watch->SetInterval(200);
  watch->SetEnabled(true);

  pump.Run();
  return status;
}

}  // namespace kelvane
