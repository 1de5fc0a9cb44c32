// Reading the command line.
#include "commands/command_line.h"

#include "version.h"

namespace kelvane {
namespace {

// An option with a value, as "--name VALUE" or "--name=VALUE". Returns false when `args[i]`
// is not that option; otherwise stores the value (advancing i past it) or sets line.error.
bool TakeValue(const std::vector<std::string>& args, size_t& i, const std::string& name,
               const std::string& missing, std::string& value, CommandLine& line) {
  // The reference stays on the option itself: advancing i below does not change which argument is
  // compared.
  const std::string& arg = args[i];
  std::string text;
  if (arg == name) {
    // The next argument is taken whatever it looks like, so "--ini --check" reads "--check" as the
    // path. When nothing follows, text stays empty and is reported below.
    if (i + 1 < args.size()) text = args[++i];
  } else if (arg.rfind(name + "=", 0) == 0) {
    // Cuts off the name and the first "=" alone, so "--ini=a=b" gives the value "a=b".
    text = arg.substr(name.size() + 1);
  } else {
    return false;
  }
  // A missing value and an empty one ("--ini=") end here alike. The result is still true, because
  // the argument was recognised; the caller's loop then stops on line.error.
  if (text.empty()) line.error = name + " needs " + missing;
  value = text;
  return true;
}

}  // namespace

// Works in two steps: the loop reads the arguments one by one and stops at the first error, then
// the combinations of options are checked on the finished line. An option with a value that is
// given twice keeps the later value.
CommandLine ParseCommandLine(const std::vector<std::string>& args, HostSystem system) {
  CommandLine line;
  line.system = system;
  const bool windows = system == HostSystem::kWindows;
  for (size_t i = 0; i < args.size() && line.error.empty(); ++i) {
    const std::string& arg = args[i];
    // A call that does not match leaves i and the line untouched, so the next one tries the same
    // argument. The first match ends the chain with i on the last argument used, and the loop's
    // ++i steps past it.
    if (TakeValue(args, i, "--ini", "the path of an INI file", line.iniPath, line) ||
        TakeValue(args, i, "--device", "the path of a serial device", line.devicePath, line) ||
        TakeValue(args, i, "--record", "the path of a file to record to", line.recordPath, line) ||
        TakeValue(args, i, "--learn", "the name of the button", line.learnName, line) ||
        TakeValue(args, i, "--send", "a frame or a definition's name", line.sendText, line)) {
      continue;
    }
    std::string keys;
    // Read apart from the options above because its value is checked at once and ends up as a
    // flag, not as text.
    if (TakeValue(args, i, "--keys", "uinput", keys, line)) {
      // Tested before the value, so on Windows --keys is refused with whatever follows it.
      if (windows) {
        line.error = "--keys " + keys + " is for Linux only: on Windows the keystrokes always "
                     "go to the window that has the focus (SendInput); leave --keys out";
        return line;
      }
      // Missing text is refused here too, since it differs from "uinput"; this message then
      // replaces the one TakeValue set.
      if (keys != "uinput") {
        line.error = "--keys takes uinput (the keys go through the display otherwise)";
        return line;
      }
      line.keysThroughUinput = true;
      continue;
    }
    if (arg == "--headless") {
      line.headless = true;
    } else if (arg == "--check") {
      line.check = true;
    } else if (arg == "--strict") {
      line.strict = true;
    } else if (arg == "--monitor") {
      line.monitor = true;
    } else if (arg == "--version") {
      line.version = true;
    } else if (arg == "--help" || arg == "-h" || (windows && arg == "/?")) {
      // On Linux "/?" falls through to the unknown arguments.
      line.help = true;
    } else {
      // A word without dashes that is not the value of an option ends here as well: there are no
      // positional arguments.
      line.error = "unknown argument: " + arg;
    }
  }
  // Returns before the combination checks, which would otherwise overwrite the message about the
  // argument itself.
  if (!line.error.empty()) return line;
  // An empty name cannot get this far, as TakeValue makes it an error, so the text alone tells
  // whether --learn was given.
  bool learn = !line.learnName.empty();
  // The flags add up as 0 or 1: --monitor with --check gives 2 and is refused. Without the first
  // condition --check with --headless, also 2, would be refused too, though neither listening
  // command is there.
  if ((line.monitor || learn) && (line.monitor + learn + line.check + line.headless > 1)) {
    line.error = "--monitor and --learn go with neither each other, --check nor --headless";
  } else if (line.strict && !line.check) {
    line.error = "--strict goes with --check";
  } else if (!line.sendText.empty() &&
             (line.monitor || learn || line.check || line.headless || line.keysThroughUinput)) {
    // --ini is not in this list and passes; --record and --device beside --send are caught by the
    // two rules below.
    line.error = "--send goes with none of --monitor, --learn, --check, --headless, --keys";
  } else if (!line.recordPath.empty() && !line.monitor) {
    line.error = "--record goes with --monitor";
  } else if (!line.devicePath.empty() && !line.monitor && !learn) {
    line.error = "--device goes with --monitor or --learn";
  }
  return line;
}

std::string UsageText(HostSystem system) {
  const bool windows = system == HostSystem::kWindows;
  std::string text =
      windows ? "Usage: kelvane [--ini PATH] [--headless] [--check [--strict]] [--version]\n"
                "               [--help]\n"
              : "Usage: kelvane [--ini PATH] [--headless] [--check [--strict]] [--keys uinput]\n"
                "               [--version] [--help]\n";
  text +=
      "       kelvane --monitor [--ini PATH] [--device PATH] [--record FILE]\n"
      "       kelvane --learn NAME [--ini PATH] [--device PATH]\n"
      "       kelvane --send FRAME|NAME\n"
      "\n"
      "Listens to the car's IBus on a serial port and turns the messages configured in\n"
      "KELVANE.INI into keystrokes, window activation, bus replies and reboots.\n"
      "\n";
  text += windows
              ? "  --ini PATH      read this INI file (also --ini=PATH); without it, KELVANE.INI\n"
                "                  beside the program, else %APPDATA%\\Kelvane\\KELVANE.INI,\n"
                "                  else %PROGRAMDATA%\\Kelvane\\KELVANE.INI\n"
              : "  --ini PATH      read this INI file (also --ini=PATH); without it, KELVANE.INI\n"
                "                  beside the program, else $XDG_CONFIG_HOME/kelvane/KELVANE.INI\n"
                "                  (~/.config/kelvane/), else /etc/kelvane/KELVANE.INI\n";
  text +=
      "  --headless      run without a window: log lines on standard output, message\n"
      "                  boxes and status changes on standard error\n"
      "  --check         read and check the configuration, print it with warnings, and\n"
      "                  exit (1 on error)\n"
      "  --strict        with --check: also end with 1 when there is any warning\n";
  // ParseCommandLine refuses --keys on Windows, so the help does not offer it there. The two must
  // change together.
  if (!windows) {
    text +=
        "  --keys uinput   type the keystrokes through a kernel keyboard (/dev/uinput),\n"
        "                  into whatever has the focus, instead of through the display\n";
  }
  text +=
      "  --monitor       print every bus frame with the definition it matches; sends\n"
      "                  nothing (Ctrl+C ends it)\n";
  // kelvane-bus, which replays a recording, is a Linux tool.
  text += windows ? "  --record FILE   with --monitor: also write the traffic, which kelvane-bus\n"
                    "                  --replay on Linux plays back\n"
                  : "  --record FILE   with --monitor: also write the traffic for kelvane-bus --replay\n";
  text += "  --learn NAME    listen, ask for presses of a button, and print its definition\n";
  text += windows
              ? "  --device PATH   with --monitor or --learn: the serial port to listen on\n"
                "                  (COM3, \\\\.\\COM12) instead of the configured one\n"
              : "  --device PATH   with --monitor or --learn: the serial device to listen on\n"
                "                  instead of the configured one\n";
  text +=
      "  --send FRAME    hand a frame (hex, as in \"68 04 18 0A 00\"; the checksum is\n"
      "                  added when left out) or a definition's name to the running\n"
      "                  Kelvane, which sends it once the bus is free; 0 when it is on\n"
      "                  the bus, 1 when it failed, 2 for a wrong frame\n";
  text += "  --version       print the version and exit\n";
  text += windows ? "  --help, /?      print this text and exit\n"
                  : "  --help          print this text and exit\n";
  return text;
}

std::optional<int> AnswerAtOnce(const CommandLine& line, std::ostream& out, std::ostream& err) {
  // Comes before --help and --version: "--help --strict" breaks a combination rule and so gives
  // status 2 with the usage on `err`, not 0.
  if (!line.error.empty()) {
    err << "kelvane: " << line.error << "\n\n" << UsageText(line.system);
    return 2;
  }
  if (line.help) {
    out << UsageText(line.system);
    return 0;
  }
  if (line.version) {
    out << "kelvane " << kVersionText << "\n";
    return 0;
  }
  return std::nullopt;
}

}  // namespace kelvane
