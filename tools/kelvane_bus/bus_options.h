// The command line of kelvane-bus.
#pragma once
#include <chrono>
#include <string>
#include <vector>

namespace kelvane {

struct BusOptions {
  std::string replayFile;                    // empty: frames are read from standard input
  bool loop = false;                         // start the replay over at its end
  std::string linkPath;                      // empty: no symbolic link to the device
  std::chrono::milliseconds gap{20};         // shortest silence between frames
  std::chrono::milliseconds linger{500};     // listening for replies after the last frame
  std::chrono::milliseconds settle{100};     // quiet time after the device is opened
  bool help = false;                         // print the usage and end
};

// Reads the arguments after the program name. On a mistake returns false with *error set.
bool ParseBusOptions(const std::vector<std::string>& args, BusOptions* options, std::string* error);

// The text of --help.
std::string BusUsage();

}  // namespace kelvane
