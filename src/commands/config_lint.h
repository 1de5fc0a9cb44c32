// The warnings of --check: mistakes in a configuration that loads, each named by its section
// and key with what to do about it, and the hint that follows a configuration error.
#pragma once
#include <string>
#include <vector>

#include "config/inifile.h"
#include "platform/serial_port.h"

namespace kelvane {

struct Kelvane;

// The warning lines ("warning: ..." and the softer "hint: ...") for the loaded form, in
// file order: templates, names and sections, key strings, definitions that can never be
// recognised, the target window, the settings, shared id values and periodic sends that
// event processing never lets go. Leaves no partial match behind.
std::vector<std::string> LintConfiguration(Kelvane& form);

// A line that says how to mend the configuration error `message` (its text without the
// path), or the empty text when there is nothing to add: the names it lists come from the
// INI file, the device names from the port.
std::string ConfigErrorHint(cInifile& ini, const SerialPort& port, const std::string& message);

}  // namespace kelvane
