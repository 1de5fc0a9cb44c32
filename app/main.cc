// kelvane: reads the command line, wires the real implementations of every seam (Qt window
// or console, POSIX serial port, Wayland or X11 and optionally uinput, systemd-logind, the
// INI file store) and runs the main window until it is closed, Exit is pressed or a signal
// asks the program to end.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "config/ini_store.h"
#include "platform/logind/logind_power.h"
#include "platform/mpris/mpris_media_player.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_process.h"
#include "platform/posix/posix_program_launcher.h"
#include "platform/posix/posix_serial_port.h"
#include "platform/posix/posix_stop_requests.h"
#include "platform/posix/unix_control_socket.h"
#include "platform/common/console_view.h"
#include "platform/qt/qt_main_window.h"
#include "platform/qt/qt_pump.h"
#include "platform/uinput/linux_uinput_device.h"
#include "platform/uinput/uinput_key_injector.h"
#include "platform/wayland/wayland_key_injector.h"
#include "platform/wayland/wayland_probe.h"
#include "platform/wayland/wayland_window_system.h"
#include "platform/wayland/wlr_toplevel_source.h"
#include "platform/wayland/wlr_virtual_keyboard.h"
#include "platform/x11/x11_key_injector.h"
#include "platform/x11/x11_window_system.h"
#include "ini_file_choice.h"
#include "listening.h"
#include "commands/command_line.h"
#include "commands/ini_search.h"
#include "commands/run_program.h"
#include "commands/send_command.h"
#include "backend_choice.h"

namespace kelvane {
namespace {

// Exit status when the window cannot be shown: there is no display to show it on.
constexpr int kExitNoDisplay = 3;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool HaveDisplay() {
  return !Environment("DISPLAY").empty() || !Environment("WAYLAND_DISPLAY").empty() ||
         !Environment("QT_QPA_PLATFORM").empty();
}

// The window system and key injector chosen for this desktop.
struct Backends {
  std::unique_ptr<WindowSystem> windows;
  std::unique_ptr<KeyInjector> keys;
};

// Picks and makes the backends, and says on standard error which ones are in use (and what
// to do where they cannot serve), unless `quiet`.
Backends MakeBackends(const CommandLine& line, bool quiet) {
  BackendFacts facts;
  facts.waylandDisplay = Environment("WAYLAND_DISPLAY");
  facts.x11Display = Environment("DISPLAY");
  facts.keysThroughUinput = line.keysThroughUinput;
  if (!facts.waylandDisplay.empty()) facts.offer = ProbeWayland("");
  BackendChoice choice = ChooseBackends(facts);

  Backends made;
  if (choice.windows == WindowBackend::kWayland) {
    made.windows = std::make_unique<WaylandWindowSystem>(std::make_unique<WlrToplevelSource>(""));
  } else {
    made.windows = std::make_unique<X11WindowSystem>("");
  }
  std::string keysProblem;
  if (choice.keys == KeyBackend::kUinput) {
    auto uinput = std::make_unique<UinputKeyInjector>(std::make_unique<LinuxUinputDevice>());
    keysProblem = uinput->LastError();
    made.keys = std::move(uinput);
  } else if (choice.keys == KeyBackend::kWayland) {
    auto wayland = std::make_unique<WaylandKeyInjector>(std::make_unique<WlrVirtualKeyboard>(""));
    keysProblem = wayland->LastError();
    made.keys = std::move(wayland);
  } else {
    made.keys = std::make_unique<X11KeyInjector>("");
  }
  if (!quiet) {
    std::cerr << "kelvane: " << choice.summary << "\n";
    if (!choice.advice.empty()) std::cerr << "kelvane: " << choice.advice << "\n";
    if (!keysProblem.empty()) {
      std::cerr << "kelvane: keystrokes will fail until this is mended: " << keysProblem << "\n";
    }
  }
  return made;
}

int Run(const CommandLine& line, int argc, char** argv) {
  const IniChoice ini = ChooseIniFile(line);
  if (line.monitor || !line.learnName.empty()) return RunListening(line, ini, argc, argv);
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
    // The log leaves in one write per pass of the event loop, before it waits (which is
    // before every wait of the program), not one write per line.
    auto console = std::make_unique<ConsoleView>(std::cout, std::cerr, false);
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     [view = console.get()] { view->Flush(); });
    view = std::move(console);
  } else {
    view = std::make_unique<QtMainWindow>();
  }
  PosixSerialPort serial(pump);
  Backends backends = MakeBackends(line, line.check);
  LogindPower power;
  PosixFileSystem files;
  IniFileStore profiles(files, Utf16Text::kUtf8);
  PosixProcess process;
  PosixProgramLauncher programs(pump);
  MprisMediaPlayer media;
  // SIGTERM, SIGINT and SIGHUP are the stop requests.
  PosixStopRequests stopRequests;
  ProgramParts parts{Platform{pump, *view, serial, *backends.windows, *backends.keys, power,
                              profiles, process, programs, media},
                     &files, &stopRequests, "signals",
                     // Outside a login session there is no runtime folder to serve the control
                     // channel in: the program runs as it always did, silently, and --send
                     // there says why it cannot reach it.
                     [&pump](std::string*) -> std::unique_ptr<ControlChannel> {
                       std::string error;
                       const std::string path = ControlSocketPath(&error);
                       if (path.empty()) return nullptr;
                       return std::make_unique<UnixControlSocket>(pump, path);
                     },
                     &std::cout, &std::cerr};
  return RunProgram(line, ini, parts);
}

int Send(const CommandLine& line) {
  std::string error;
  const std::string path = ControlSocketPath(&error);
  if (path.empty()) {
    std::cerr << "kelvane: --send: " << error << "\n";
    return kSendFailed;
  }
  UnixControlClient client(path, kSendAnswerMs);
  return RunSendCommand(line.sendText, client, std::cerr);
}

}  // namespace
}  // namespace kelvane

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  kelvane::CommandLine line = kelvane::ParseCommandLine(args);
  if (auto status = kelvane::AnswerAtOnce(line, std::cout, std::cerr)) return *status;
  if (!line.sendText.empty()) return kelvane::Send(line);
  return kelvane::Run(line, argc, argv);
}
