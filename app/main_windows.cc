// kelvane.exe: reads the command line, wires the Windows implementations of every seam (the
// Win32 main window or, --headless, the console; COM port, event pump, window functions, key
// injection, reboot, the private-profile functions) and runs the main window until it is
// closed, Exit is pressed, a console stop request (Ctrl+C, Ctrl+Break, the console closed,
// log-off, shutdown) or a configuration error ends it; or listens to the bus on the console
// (--monitor, --learn NAME) until Ctrl+C.

#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/common/console_view.h"
#include "platform/win32/console_stop_watcher.h"
#include "platform/win32/win32_key_injector.h"
#include "platform/win32/win32_main_window.h"
#include "platform/win32/win32_power.h"
#include "platform/win32/win32_process.h"
#include "platform/win32/win32_profile_store.h"
#include "platform/win32/win32_pump.h"
#include "platform/win32/win32_serial_port.h"
#include "platform/win32/win32_window_system.h"
#include "program/command_line.h"
#include "program/config_check.h"
#include "program/listening.h"
#include "program/startup.h"
#include "state/kelvane.h"

namespace kelvane {
namespace {

// Exit status when the window cannot be shown (Wine without a display).
constexpr int kExitNoDisplay = 3;

// The Windows implementations of the seams beside the pump and the view, and the platform
// made of them all.
struct WindowsParts {
  WindowsParts(Win32Pump& pump, View& view)
      : serial(pump), platform{pump, view, serial, windows, keys, power, profiles, process} {}
  Win32SerialPort serial;
  Win32WindowSystem windows;
  Win32KeyInjector keys;
  Win32Power power;
  Win32ProfileStore profiles;
  Win32Process process;
  Platform platform;
};

// kelvane --monitor and kelvane --learn NAME: listening on the console, ended by Ctrl+C.
int RunListening(const CommandLine& line, const std::string& iniPath) {
  Win32Pump pump;
  // A configuration error is a message box: on standard error, and the program ends.
  ConsoleView view(std::cerr, std::cerr);
  WindowsParts parts(pump, view);
  Win32SerialPort& serial = parts.serial;
  Kelvane form(parts.platform);

  // Listening works without a file, on --device, while no --ini names one.
  const bool iniFound = std::filesystem::is_regular_file(iniPath);
  if (!iniFound && !line.iniPath.empty()) {
    std::cerr << "kelvane: cannot read the INI file " << iniPath << ": it does not exist\n";
    return kExitConfigError;
  }
  ConsoleStopWatcher stopRequests;
  ListeningRun run;
  run.iniPath = iniPath;
  run.iniFound = iniFound;
  run.out = &std::cout;
  run.err = &std::cerr;
  run.deviceLost = [&serial] { return serial.DeviceLost(); };
  run.watchStopRequests = [&](std::function<void()> onStop) {
    std::string error;
    if (!stopRequests.Start(pump, std::move(onStop), &error)) {
      std::cerr << "kelvane: Ctrl+C will end the program at once: " << error << "\n";
    }
  };
  return RunListeningOn(form, line, run);
}

// Messages show the file's full path, also for a relative --ini; the private-profile
// functions would look for a bare name in the Windows folder.
std::string IniPathOf(const CommandLine& line, Process& process) {
  return line.iniPath.empty()
             ? DefaultIniPath(process)
             : std::filesystem::absolute(line.iniPath).lexically_normal().string();
}

int Run(const CommandLine& line) {
  if (line.monitor || !line.learnName.empty()) {
    Win32Process process;
    return RunListening(line, IniPathOf(line, process));
  }
  Win32Pump pump;
  std::unique_ptr<View> view;
  if (line.headless || line.check) {
    view = std::make_unique<ConsoleView>(std::cout, std::cerr);
  } else {
    auto window = std::make_unique<Win32MainWindow>();
    if (!window->Created()) {
      std::cerr << "kelvane: no display to show the window on; run kelvane --headless to run "
                   "without a window\n";
      return kExitNoDisplay;
    }
    pump.SetDialogWindow(window->Handle());
    view = std::move(window);
  }
  WindowsParts parts(pump, *view);
  Kelvane form(parts.platform);
  ConnectHandlers(form);

  const std::string iniPath = IniPathOf(line, parts.process);
  if (line.check) return CheckConfiguration(form, iniPath, std::cout, &std::cerr, line.strict);

  // A console stop request ends the program the way closing the window does: the port is
  // closed, then the program ends, also while start-up still waits.
  ConsoleStopWatcher stopRequests;
  std::string stopError;
  if (!stopRequests.Start(pump, [&form] { EndOnStopRequest(form); }, &stopError)) {
    std::cerr << "kelvane: stop requests will end the program at once: " << stopError << "\n";
  }
  return RunForm(form, iniPath);
}

}  // namespace
}  // namespace kelvane

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  kelvane::CommandLine line = kelvane::ParseCommandLine(args);
  if (auto status = kelvane::AnswerAtOnce(line, std::cout, std::cerr)) return *status;
  return kelvane::Run(line);
}
