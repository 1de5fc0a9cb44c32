// kelvane.exe: reads the command line, wires the Windows implementations of every seam (the
// Win32 main window or, --headless, the console; COM port, event pump, window functions, key
// injection, reboot, the INI store over the Win32 file functions) and runs the main window
// until it is closed, Exit is pressed, a console stop request (Ctrl+C, Ctrl+Break, the
// console closed, log-off, shutdown) or a configuration error ends it; or listens to the bus
// on the console (--monitor, --learn NAME) until Ctrl+C; or hands one frame to the running
// kelvane.exe of the same user (--send).

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "config/ini_store.h"
#include "platform/common/console_view.h"
#include "platform/win32/config_text.h"
#include "platform/win32/win32_stop_requests.h"
#include "platform/win32/parent_console.h"
#include "platform/win32/win32_control_pipe.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_key_injector.h"
#include "platform/win32/win32_main_window.h"
#include "platform/win32/win32_media_keys.h"
#include "platform/win32/win32_power.h"
#include "platform/win32/win32_program_launcher.h"
#include "platform/win32/win32_process.h"
#include "platform/win32/win32_pump.h"
#include "platform/win32/win32_serial_port.h"
#include "platform/win32/win32_window_system.h"
#include "commands/command_line.h"
#include "commands/ini_search.h"
#include "commands/run_program.h"
#include "commands/send_command.h"

namespace kelvane {
namespace {

// Exit status when the window cannot be shown (Wine without a display).
constexpr int kExitNoDisplay = 3;

// The Windows implementations of the seams beside the pump and the view, and the platform
// made of them all.
struct WindowsParts {
  WindowsParts(Win32Pump& pump, View& view)
      : serial(pump),
        programs(pump),
        platform{pump, view, serial, windows, keys, power, profiles, process, programs, media} {
    // Key strings are read as the window shows the configuration's text.
    platform.decodeConfigText = ConfigTextToCodePoints;
  }
  Win32SerialPort serial;
  Win32WindowSystem windows;
  Win32KeyInjector keys;
  Win32Power power;
  // The file is read once and indexed, not one profile-function call (each reading the
  // whole file) per key: loading stays linear in the number of definitions.
  Win32FileSystem files;
  IniFileStore profiles{files, Utf16Text::kUtf8};
  Win32Process process;
  Win32ProgramLauncher programs;
  Win32MediaKeys media;
  Platform platform;
};

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The file --ini names, with its full path also for a relative one (the private-profile
// functions would look for a bare name in the Windows folder); else the first KELVANE.INI
// beside the program, in %APPDATA%\Kelvane\ or %PROGRAMDATA%\Kelvane\ (in any letter case,
// as the file system finds names).
IniChoice IniFileOf(const CommandLine& line, Process& process) {
  const std::string named =
      line.iniPath.empty() ? std::string()
                           : std::filesystem::absolute(line.iniPath).lexically_normal().string();
  Win32FileSystem files;
  return ChooseIniFile(
      named, WindowsIniSearchPath(process.ProgramFolder(), Env("APPDATA"), Env("PROGRAMDATA")),
      [&files](const std::string& place) { return files.Exists(place); },
      Win32FileSystem::ReadProblem);
}

// kelvane --monitor and kelvane --learn NAME: listening on the console, ended by Ctrl+C.
int RunListening(const CommandLine& line, const IniChoice& ini) {
  Win32Pump pump;
  // A configuration error is a message box: on standard error, and the program ends.
  ConsoleView view(std::cerr, std::cerr);
  WindowsParts parts(pump, view);
  Win32StopRequests stopRequests;
  ProgramParts program{parts.platform, &parts.files, &stopRequests, "Ctrl+C", nullptr,
                       &std::cout, &std::cerr};
  return RunListeningProgram(line, ini, program);
}

int Run(const CommandLine& line) {
  if (line.monitor || !line.learnName.empty()) {
    Win32Process process;
    return RunListening(line, IniFileOf(line, process));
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
    window->SetModalLoopRunner(
        [&pump](const std::function<void()>& loop) { pump.RunForeignLoop(loop); });
    view = std::move(window);
  }
  WindowsParts parts(pump, *view);
  // The console's stop requests; local programs hand frames to send through the control
  // pipe (kelvane --send).
  Win32StopRequests stopRequests;
  ProgramParts program{parts.platform, &parts.files, &stopRequests, "stop requests",
                       [&pump](std::string* why) -> std::unique_ptr<ControlChannel> {
                         const std::string name = ControlPipeName(why);
                         if (name.empty()) return nullptr;
                         return std::make_unique<Win32ControlPipe>(pump, name);
                       },
                       &std::cout, &std::cerr};
  return RunProgram(line, IniFileOf(line, parts.process), program);
}

int Send(const CommandLine& line) {
  std::string error;
  const std::string name = ControlPipeName(&error);
  if (name.empty()) {
    std::cerr << "kelvane: --send: " << error << "\n";
    return kSendFailed;
  }
  Win32ControlClient client(name, kSendAnswerMs);
  return RunSendCommand(line.sendText, client, std::cerr);
}

}  // namespace
}  // namespace kelvane

int main(int argc, char** argv) {
  // kelvane.exe, the window program, prints into the console it was typed in.
  kelvane::AttachToParentConsole();
  std::vector<std::string> args(argv + 1, argv + argc);
  kelvane::CommandLine line = kelvane::ParseCommandLine(args, kelvane::HostSystem::kWindows);
  if (auto status = kelvane::AnswerAtOnce(line, std::cout, std::cerr)) return *status;
  if (!line.sendText.empty()) return kelvane::Send(line);
  return kelvane::Run(line);
}
