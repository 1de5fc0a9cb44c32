// The pseudo-terminal pair that stands in for the bus.
#include "kelvane_bus/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kelvane {

PseudoTerminal::~PseudoTerminal() {
  if (watch_ >= 0) close(watch_);
  if (master_ >= 0) close(master_);
}

bool PseudoTerminal::Create(std::string* error) {
  auto fail = [&](const char* what) {
    *error = std::string(what) + ": " + std::strerror(errno);
    return false;
  };
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0) return fail("posix_openpt");
  if (grantpt(master_) != 0) return fail("grantpt");
  if (unlockpt(master_) != 0) return fail("unlockpt");
  char name[128];
  if (ptsname_r(master_, name, sizeof name) != 0) return fail("ptsname");
  devicePath_ = name;

  // The terminal settings live as long as the master, so setting them once through a short
  // open of the slave holds for every later client. That open and close also puts the
  // master into its "no client" state, which is how a client's open is told later.
  int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) return fail(name);
  termios mode{};
  if (tcgetattr(slave, &mode) != 0) {
    close(slave);
    return fail("tcgetattr");
  }
  cfmakeraw(&mode);
  cfsetispeed(&mode, B9600);
  cfsetospeed(&mode, B9600);
  mode.c_cflag |= CLOCAL | CREAD;
  if (tcsetattr(slave, TCSANOW, &mode) != 0) {
    close(slave);
    return fail("tcsetattr");
  }
  close(slave);

  watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch_ >= 0 && inotify_add_watch(watch_, name, IN_OPEN | IN_CLOSE) < 0) {
    close(watch_);
    watch_ = -1;
  }
  return true;
}

void PseudoTerminal::DrainWatch() const {
  if (watch_ < 0) return;
  char buffer[4096];
  while (read(watch_, buffer, sizeof buffer) > 0) {
  }
}

bool PseudoTerminal::ClientPresent() const {
  // The master reports a hang-up while no process has the slave open.
  pollfd probe{master_, POLLIN, 0};
  if (poll(&probe, 1, 0) < 0) return false;
  return (probe.revents & POLLHUP) == 0;
}

}  // namespace kelvane
