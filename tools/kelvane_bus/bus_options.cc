// The command line of kelvane-bus.
#include "kelvane_bus/bus_options.h"

#include "kelvane_bus/bus_line.h"

namespace kelvane {
namespace {

// Reads the arguments of kelvane-bus into a BusOptions in a single pass, and holds the help text.
// ParseBusOptions takes each option in turn, with two local helpers that fetch its value as text
// or as milliseconds. The first fault ends the pass with false and a message in *error; options
// read before it stay set, so the result is usable only after true. Options that are not named
// keep what the caller's struct already held, and a repeated one takes its last value.
bool ParseMs(const std::string& text, std::chrono::milliseconds* value) {
  if (text.empty()) return false;
  long long ms = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    ms = ms * 10 + (c - '0');
    // Testing after each digit keeps the sum small: ms is at most 3600000 before the next digit,
    // so it cannot pass 36000009 however long the text is.
    if (ms > kLongestWait.count()) return false;
  }
  *value = std::chrono::milliseconds(ms);
  return true;
}

}  // namespace

bool ParseBusOptions(const std::vector<std::string>& args, BusOptions* options, std::string* error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Taking a value moves the loop's own index, so the value is not read again as an option. It
    // is taken as it stands: "--replay --loop" names a file "--loop" and leaves looping off. The
    // messages still name the option, because arg stays bound to its element when i moves.
    auto value = [&](std::string* out) {
      if (i + 1 >= args.size()) {
        *error = arg + " needs a value";
        return false;
      }
      *out = args[++i];
      // A shell passes an empty argument for "". Refusing it here lets an empty replayFile mean
      // "not given" in the check after the loop.
      if (out->empty()) {
        *error = arg + " needs a non-empty value";
        return false;
      }
      return true;
    };
    auto msValue = [&](std::chrono::milliseconds* out) {
      std::string text;
      if (!value(&text)) return false;
      // A sign or a unit is refused like any other non-digit, so "-5" and "250ms" both fail, and
      // *out keeps its earlier value.
      if (!ParseMs(text, out)) {
        *error = arg + " takes a whole number of milliseconds up to one hour, not \"" + text + "\"";
        return false;
      }
      return true;
    };
    bool ok = true;
    // Help does not end the pass: the arguments after it are still checked, so "--help --bogus"
    // returns false although help is set.
    if (arg == "--help" || arg == "-h") {
      options->help = true;
    } else if (arg == "--replay") {
      ok = value(&options->replayFile);
    } else if (arg == "--loop") {
      options->loop = true;
    } else if (arg == "--link") {
      ok = value(&options->linkPath);
    } else if (arg == "--gap") {
      ok = msValue(&options->gap);
    } else if (arg == "--linger") {
      ok = msValue(&options->linger);
    } else if (arg == "--settle") {
      ok = msValue(&options->settle);
    } else {
      *error = "unknown argument \"" + arg + "\" (see --help)";
      ok = false;
    }
    if (!ok) return false;
  }
  // Checked once all arguments are read, so that --loop may stand before or after --replay.
  if (options->loop && options->replayFile.empty()) {
    *error = "--loop needs --replay FILE";
    return false;
  }
  return true;
}

// The defaults and limits quoted in this text are typed in, not taken from the code, so a change
// to either must be made here as well. The raw string may hold quotes freely, but a closing
// parenthesis directly followed by a double quote would end it.
std::string BusUsage() {
  return R"(Usage: kelvane-bus [--replay FILE [--loop]] [--link PATH] [--gap MS] [--linger MS]
                   [--settle MS]

A virtual bus for trying a Kelvane configuration without a car. kelvane-bus creates a
pseudo-terminal and prints the device for Kelvane to open, on one line of standard output:
  device: /dev/pts/N
Point the [Settings] key "ComDevice" at that path (or at the --link path).

Frames come from FILE (--replay) or, without --replay, from standard input as they are typed.
The text format, one item per line:
  50 04 68 32 11 1F     a frame: hex bytes, sent one after the other
  50 04 68 32 11 CK     a final CK stands for the XOR checksum of the bytes before it
  wait 250              250 ms of silence before the next frame
  expect 18 04 FF 02 01 E0 within 1000
                        the program must write this frame (CK allowed) within 1000 ms
  # comment             from # to the end of the line; blank lines are ignored
A bad line is reported on standard error as "line N: ..." and skipped.

An expect line holds the lines after it until the program has written the frame. Its time
runs from when the line is reached (once the frames and waits before it are done); the
frame may also have come earlier, since the device was opened or the previous expect line
was met. Each result is printed on standard output:
  expected: 18 04 FF 02 01 E0 came 12 ms after line 3 was reached
  expected: 18 04 FF 02 01 E0 had come before line 3 was reached
  expected: 18 04 FF 02 01 E0 did not come within 1000 ms of line 3
and the last one ends kelvane-bus at once with exit status 3.

Bytes are paced as on the real bus: one byte every 11 bits at 9600 baud (about 1.146 ms),
timed from a monotonic clock so the spacing does not drift. Between two frames the line
stays silent for the gap, or for the sum of the waits written between them when that is
longer.

Nothing is sent before a program has the device open: kelvane-bus waits for the open, then
for the settle time, so that a program that flushes its input after opening the port loses
nothing. If the program closes the device, sending pauses (with a note on standard error)
and goes on when the device is opened again.

Everything the program writes to the device is read back and split into frames by the bus
framing (source, length, destination, data, checksum), one line each on standard output:
  reply: 68 04 18 0A 00 7E  ok
  reply: 68 04 18 0A 00 7F  BAD CHECKSUM (expected 7E)
Bytes that cannot begin a frame (an impossible length byte) are printed as NOT A FRAME, and a
frame cut short by more than 50 ms of silence as INCOMPLETE. Each frame sent is printed as
"sent: ..." once its last byte is on the line.

Options:
  --replay FILE   send the frames of FILE, then end (after the linger time)
  --loop          with --replay: start over at the end of FILE, until stopped
  --link PATH     also make a symbolic link PATH to the device, removed on exit; an existing
                  PATH is never replaced
  --gap MS        shortest silence between frames, default 20
  --linger MS     keep listening for replies after the last frame, default 500
  --settle MS     quiet time after the device is opened before sending, default 100
  --help          this text

kelvane-bus ends at the end of a replay (or of standard input), and on SIGINT or SIGTERM.
Exit status: 0 on a normal end, 1 when the device or link cannot be made, 2 on a usage error,
3 when an expected frame did not come in time.
)";
}

}  // namespace kelvane
