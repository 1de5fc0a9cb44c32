// The listening commands on Linux: the implementations of the seams, the stop signals.
#include "listening.h"

#include <QCoreApplication>

#include <csignal>
#include <iostream>

#include "config/ini_store.h"
#include "platform/common/console_view.h"
#include "platform/logind/logind_power.h"
#include "platform/mpris/mpris_media_player.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_process.h"
#include "platform/posix/posix_program_launcher.h"
#include "platform/posix/posix_serial_port.h"
#include "platform/posix/posix_stop_requests.h"
#include "platform/qt/qt_pump.h"
#include "platform/x11/x11_key_injector.h"
#include "platform/x11/x11_window_system.h"
#include "commands/run_program.h"

namespace kelvane {

int RunListening(const CommandLine& line, const IniChoice& ini, int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QtPump pump;
  // A configuration error is a message box: on standard error, and the program ends.
  ConsoleView view(std::cerr, std::cerr);
  PosixSerialPort serial(pump);
  X11WindowSystem windows("");
  X11KeyInjector keys("");
  LogindPower power;
  PosixFileSystem files;
  IniFileStore profiles(files, Utf16Text::kUtf8);
  PosixProcess process;
  PosixProgramLauncher programs(pump);
  MprisMediaPlayer media;
  // A closed standard output (a pipe into head) is a failed write that ends the run with the
  // port closed, not a signal that kills the program with the port still held exclusively.
  std::signal(SIGPIPE, SIG_IGN);
  PosixStopRequests stopRequests;
  ProgramParts parts{
      Platform{pump, view, serial, windows, keys, power, profiles, process, programs, media},
      &files, &stopRequests, "signals", nullptr, &std::cout, &std::cerr};
  return RunListeningProgram(line, ini, parts);
}

}  // namespace kelvane
