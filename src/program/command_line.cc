// Reading the command line.
#include "program/command_line.h"

#include "version.h"

namespace kelvane {
namespace {

// An option with a value, as "--name VALUE" or "--name=VALUE". Returns false when `args[i]`
// is not that option; otherwise stores the value (advancing i past it) or sets line.error.
bool TakeValue(const std::vector<std::string>& args, size_t& i, const std::string& name,
               const std::string& missing, std::string& value, CommandLine& line) {
  // A reference to the option itself, so it still names the option after `i` has moved on to the
  // value.
  const std::string& arg = args[i];
  std::string text;
  if (arg == name) {
    // As the last argument, an option has nothing to take and `text` stays empty. Otherwise `i` is
    // left on the value, and the caller's loop then steps past it.
    if (i + 1 < args.size()) text = args[++i];
  } else if (arg.rfind(name + "=", 0) == 0) {
    text = arg.substr(name.size() + 1);
  } else {
    return false;
  }
  // Catches both "--ini" at the end and "--ini=". The result is still true, because the option was
  // recognised; the caller learns of the failure from line.error alone.
  if (text.empty()) line.error = name + " needs " + missing;
  value = text;
  return true;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  for (size_t i = 0; i < args.size() && line.error.empty(); ++i) {
    const std::string& arg = args[i];
    // The chain stops at the first option that matches. An attempt that does not match changes
    // neither `i` nor the target, so the next one sees the same argument.
    if (TakeValue(args, i, "--ini", "the path of an INI file", line.iniPath, line) ||
        TakeValue(args, i, "--device", "the path of a serial device", line.devicePath, line) ||
        TakeValue(args, i, "--record", "the path of a file to record to", line.recordPath, line) ||
        TakeValue(args, i, "--learn", "the name of the button", line.learnName, line)) {
      continue;
    }
    std::string keys;
    if (TakeValue(args, i, "--keys", "uinput", keys, line)) {
      // An empty value fails this test too, and this message then replaces the one TakeValue set.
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
    } else if (arg == "--help" || arg == "-h") {
      line.help = true;
    } else {
      line.error = "unknown argument: " + arg;
    }
  }
  // The combination rules are checked only after all arguments were understood, so they do not
  // depend on the order of the options, and an earlier error is not overwritten.
  if (!line.error.empty()) return line;
  bool learn = !line.learnName.empty();
  // The flags add up as 0 or 1. "--learn X --check" gives 2 and is refused, while "--check
  // --headless" also gives 2 but passes, because neither --monitor nor --learn is there. Only the
  // first broken rule of the chain is reported.
  if ((line.monitor || learn) && (line.monitor + learn + line.check + line.headless > 1)) {
    line.error = "--monitor and --learn go with neither each other, --check nor --headless";
  } else if (line.strict && !line.check) {
    line.error = "--strict goes with --check";
  } else if (!line.recordPath.empty() && !line.monitor) {
    line.error = "--record goes with --monitor";
  } else if (!line.devicePath.empty() && !line.monitor && !learn) {
    line.error = "--device goes with --monitor or --learn";
  }
  return line;
}

std::string UsageText() {
  // Shown for --help and also after an error message, so a new option belongs here as well as in
  // ParseCommandLine.
  return "Usage: kelvane [--ini PATH] [--headless] [--check [--strict]] [--keys uinput]\n"
         "               [--version] [--help]\n"
         "       kelvane --monitor [--ini PATH] [--device PATH] [--record FILE]\n"
         "       kelvane --learn NAME [--ini PATH] [--device PATH]\n"
         "\n"
         "Listens to the car's IBus on a serial port and turns the messages configured in\n"
         "KELVANE.INI into keystrokes, window activation, bus replies and reboots.\n"
         "\n"
         "  --ini PATH      read this INI file (also --ini=PATH); without it, KELVANE.INI\n"
         "                  beside the program, else $XDG_CONFIG_HOME/kelvane/KELVANE.INI\n"
         "                  (~/.config/kelvane/), else /etc/kelvane/KELVANE.INI\n"
         "  --headless      run without a window: log lines on standard output, message\n"
         "                  boxes and status changes on standard error\n"
         "  --check         read and check the configuration, print it with warnings, and\n"
         "                  exit (1 on error)\n"
         "  --strict        with --check: exit with 1 also when there is a warning (hint:\n"
         "                  lines do not count)\n"
         "  --keys uinput   type the keystrokes through a kernel keyboard (/dev/uinput),\n"
         "                  into whatever has the focus, instead of through the display\n"
         "  --monitor       print every bus frame with the definition it matches; sends\n"
         "                  nothing (Ctrl+C ends it)\n"
         "  --record FILE   with --monitor: also write the traffic for kelvane-bus --replay\n"
         "  --learn NAME    listen, ask for presses of a button, and print its definition\n"
         "  --device PATH   with --monitor or --learn: the serial device to listen on\n"
         "                  instead of the configured one\n"
         "  --version       print the version and exit\n"
         "  --help          print this text and exit\n";
}

std::optional<int> AnswerAtOnce(const CommandLine& line, std::ostream& out, std::ostream& err) {
  // An error comes before --help and --version: "--help --bogus" prints the error with the usage
  // on `err` and gives 2.
  if (!line.error.empty()) {
    err << "kelvane: " << line.error << "\n\n" << UsageText();
    return 2;
  }
  if (line.help) {
    out << UsageText();
    return 0;
  }
  if (line.version) {
    out << "kelvane " << kVersionText << "\n";
    return 0;
  }
  // No value means that nothing was answered and the program should go on with its real work.
  return std::nullopt;
}

}  // namespace kelvane
