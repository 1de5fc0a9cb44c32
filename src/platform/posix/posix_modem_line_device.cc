// Modem-line ioctls of a serial terminal.
#include "platform/posix/posix_modem_line_device.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace kelvane {

// Each method makes one ioctl on the borrowed descriptor and turns its result into a plain value.
// WaitForChange brackets its blocking call with Enter and Leave, so that Interrupt, called from
// another thread, can end it with EINTR.
PosixModemLineDevice::PosixModemLineDevice(int fd) : fd_(fd) {}

ModemWait PosixModemLineDevice::WaitForChange() {
  interrupter_.Enter();
  int result = ioctl(fd_, TIOCMIWAIT, TIOCM_CTS | TIOCM_DSR | TIOCM_CD | TIOCM_RNG);
  // Saved before Leave, whose mutex calls may overwrite errno.
  int error = errno;
  interrupter_.Leave();
  if (result == 0) return ModemWait::kChanged;
  return error == EINTR ? ModemWait::kInterrupted : ModemWait::kFailed;
}

bool PosixModemLineDevice::ReadCounters(ModemCounters* counters) {
  serial_icounter_struct raw{};
  if (ioctl(fd_, TIOCGICOUNT, &raw) != 0) return false;
  counters->cts = static_cast<uint32_t>(raw.cts);
  counters->dsr = static_cast<uint32_t>(raw.dsr);
  counters->cd = static_cast<uint32_t>(raw.dcd);
  counters->ring = static_cast<uint32_t>(raw.rng);
  return true;
}

void PosixModemLineDevice::Interrupt() { interrupter_.Interrupt(); }

bool PosixModemLineDevice::SetLine(ModemOutputLine line, bool high) {
  int bits = line == ModemOutputLine::kRts ? TIOCM_RTS : TIOCM_DTR;
  // TIOCMBIS sets and TIOCMBIC clears just the bits given, so the other output line keeps its
  // level.
  return ioctl(fd_, high ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

}  // namespace kelvane
