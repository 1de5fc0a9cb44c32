// Reading the command line.
#include "program/command_line.h"

namespace kelvane {

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--ini") {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        line.error = "--ini needs the path of an INI file";
        return line;
      }
      line.iniPath = args[++i];
    } else if (arg.rfind("--ini=", 0) == 0) {
      if (arg.size() == 6) {
        line.error = "--ini needs the path of an INI file";
        return line;
      }
      line.iniPath = arg.substr(6);
    } else if (arg == "--headless") {
      line.headless = true;
    } else if (arg == "--keys" || arg.rfind("--keys=", 0) == 0) {
      std::string value = arg == "--keys" ? (i + 1 < args.size() ? args[++i] : "") : arg.substr(7);
      if (value != "uinput") {
        line.error = "--keys takes uinput (the keys go through the display otherwise)";
        return line;
      }
      line.keysThroughUinput = true;
    } else if (arg == "--check") {
      line.check = true;
    } else if (arg == "--version") {
      line.version = true;
    } else if (arg == "--help" || arg == "-h") {
      line.help = true;
    } else {
      line.error = "unknown argument: " + arg;
      return line;
    }
  }
  return line;
}

std::string UsageText() {
  return "Usage: kelvane [--ini PATH] [--headless] [--check] [--keys uinput] [--version]\n"
         "               [--help]\n"
         "\n"
         "Listens to the car's IBus on a serial port and turns the messages configured in\n"
         "KELVANE.INI into keystrokes, window activation, bus replies and reboots.\n"
         "\n"
         "  --ini PATH   read this INI file instead of KELVANE.INI beside the program\n"
         "               (also --ini=PATH)\n"
         "  --headless   run without a window: log lines on standard output, message boxes\n"
         "               and status changes on standard error\n"
         "  --check      read and check the configuration, print it, and exit (1 on error)\n"
         "  --keys uinput\n"
         "               type the keystrokes through a kernel keyboard (/dev/uinput), into\n"
         "               whatever has the focus, instead of through the display\n"
         "  --version    print the version and exit\n"
         "  --help       print this text and exit\n";
}

}  // namespace kelvane
