// Checking a configuration at the desk: the settings and the message table are read with
// the same code and messages as at start-up, without waiting for the target window and
// without opening the serial port, and printed as tables.
#pragma once
#include <ostream>
#include <string>

namespace kelvane {

struct Kelvane;

// Reads the INI file; on the first error its message box ends the program with status 1.
// Otherwise prints the definitions and the settings to `out` and returns 0.
int CheckConfiguration(Kelvane& form, const std::string& iniPath, std::ostream& out);

}  // namespace kelvane
