// A Windows command line from separate words, quoted so that the C runtime's and
// CommandLineToArgvW's parsing gives back exactly those words.
#pragma once
#include <string>
#include <vector>

namespace kelvane {

// The words joined by spaces. A word that is empty or holds a blank or a '"' is put in
// double quotes; inside, a '"' is escaped with a backslash and the backslashes before it (or
// before the closing quote) are doubled. Other backslashes stay as they are.
std::string WindowsCommandLine(const std::vector<std::string>& words);

}  // namespace kelvane
