// The pseudo-terminal pair that stands in for the bus: the program under test opens the slave
// device as its serial port; kelvane-bus writes and reads the master side.
#pragma once
#include <string>

namespace kelvane {

class PseudoTerminal {
 public:
  PseudoTerminal() = default;
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  ~PseudoTerminal();

  // Creates the pair, with the slave in raw mode (no echo, no line editing, no translation
  // of bytes), and starts watching the slave for opens. False with *error on failure.
  bool Create(std::string* error);

  // The slave device path, "/dev/pts/N".
  const std::string& DevicePath() const { return devicePath_; }

  // The master side, non-blocking.
  int MasterFd() const { return master_; }

  // Readable when some process opens or closes the slave; -1 when the system offers no such
  // watch (then the caller checks now and then). Drain it after it was readable.
  int WatchFd() const { return watch_; }
  void DrainWatch() const;

  // Whether some process has the slave device open.
  bool ClientPresent() const;

 private:
  int master_ = -1;
  int watch_ = -1;
  std::string devicePath_;
};

}  // namespace kelvane
