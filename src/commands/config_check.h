// Checking a configuration at the desk: the settings and the message table are read with
// the same code and messages as at start-up, without waiting for the target window and
// without opening the serial port, and printed as tables, followed by warnings about what
// loads but will not work as meant ("warning:") and softer notes ("hint:").
#pragma once
#include <ostream>
#include <string>

namespace kelvane {

struct Kelvane;

// Reads the INI file; on the first error its message box, and a hint on how to mend it on
// `hints` (`out` when null), end the program with status 1. Otherwise prints the definitions,
// the settings and the warnings to `out` and returns 0, or 1 when `strict` and there is a
// warning (hints do not count).
int CheckConfiguration(Kelvane& form, const std::string& iniPath, std::ostream& out,
                       std::ostream* hints = nullptr, bool strict = false);

}  // namespace kelvane
