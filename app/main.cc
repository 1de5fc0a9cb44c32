// kelvane: reads the command line, wires the real implementations of every seam (Qt window
// or console, POSIX serial port, X11, systemd-logind, the INI file store) and runs the
// main window until it is closed, Exit is pressed or a signal asks the program to end.
#include <QApplication>
#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "config/ini_store.h"
#include "platform/logind/logind_power.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_process.h"
#include "platform/posix/posix_serial_port.h"
#include "platform/posix/signal_watcher.h"
#include "platform/common/console_view.h"
#include "platform/qt/qt_main_window.h"
#include "platform/qt/qt_pump.h"
#include "platform/x11/x11_key_injector.h"
#include "platform/x11/x11_window_system.h"
#include "ini_file_choice.h"
#include "listening.h"
#include "program/command_line.h"
#include "program/config_check.h"
#include "program/ini_search.h"
#include "state/kelvane.h"
#include "program/startup.h"
#include "version.h"

namespace kelvane {
namespace {

// Exit status when the window cannot be shown: there is no display to show it on.
constexpr int kExitNoDisplay = 3;

bool HaveDisplay() {
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

int Run(const CommandLine& line, int argc, char** argv) {
  const IniChoice ini = ChooseIniFile(line);
  if (line.monitor || !line.learnName.empty()) {
    // Listening works without a file, on --device, while no --ini names one.
    if (!ini.problem.empty() && !line.iniPath.empty()) {
      std::cerr << "kelvane: cannot read the INI file " << ini.path << ": " << ini.problem << "\n";
      return kExitConfigError;
    }
    return RunListening(line, ini.path, ini.problem.empty(), argc, argv);
  }
  if (!line.headless && !line.check && !HaveDisplay()) {
    std::cerr << "kelvane: no display to show the window on (DISPLAY is not set); run "
                 "kelvane --headless to run without a window\n";
    return kExitNoDisplay;
  }
  // The toolkit comes first: the pump, the timers and the window all live in it.
  std::unique_ptr<QCoreApplication> app;
  if (line.headless || line.check) {
    app = std::make_unique<QCoreApplication>(argc, argv);
  } else {
    app = std::make_unique<QApplication>(argc, argv);
  }

  QtPump pump;
  std::unique_ptr<View> view;
  if (line.headless || line.check) {
    view = std::make_unique<ConsoleView>(std::cout, std::cerr);
  } else {
    view = std::make_unique<QtMainWindow>();
  }
  PosixSerialPort serial(pump);
  X11WindowSystem windows("");
  X11KeyInjector keys("");
  LogindPower power;
  PosixFileSystem files;
  IniFileStore profiles(files);
  PosixProcess process;
  Platform platform{pump, *view, serial, windows, keys, power, profiles, process};
  Kelvane form(platform);
  ConnectHandlers(form);

  const std::string& iniPath = ini.path;
  if (!ini.problem.empty()) ReportUnreadableIni(form, iniPath, ini.problem);
  if (line.check) return CheckConfiguration(form, iniPath, std::cout, &std::cerr);

  // SIGTERM, SIGINT and SIGHUP end the program the way closing the window does: the port is
  // closed, then the program ends, also while start-up still waits (for the target window,
  // or in a message box).
  SignalWatcher stopSignals;
  std::string signalError;
  auto endOnSignal = [&] {
    FormUnload(form);
    process.EndProgram(form.iExitStatus);
  };
  if (!stopSignals.Start(pump, endOnSignal, &signalError)) {
    std::cerr << "kelvane: signals will end the program at once: " << signalError << "\n";
  }

  FormLoad(form, iniPath);
  ReportReady(form);
  pump.Run();
  return 0;
}

}  // namespace
}  // namespace kelvane

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  kelvane::CommandLine line = kelvane::ParseCommandLine(args);
  if (!line.error.empty()) {
    std::cerr << "kelvane: " << line.error << "\n\n" << kelvane::UsageText();
    return 2;
  }
  if (line.help) {
    std::cout << kelvane::UsageText();
    return 0;
  }
  if (line.version) {
    std::cout << "kelvane " << kelvane::kVersionText << "\n";
    return 0;
  }
  return kelvane::Run(line, argc, argv);
}
