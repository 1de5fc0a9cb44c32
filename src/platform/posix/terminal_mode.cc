// The line framing applied through termios.
#include "platform/posix/terminal_mode.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

#include <cerrno>
#include <cstring>

namespace kelvane {
namespace {

struct SpeedEntry {
  int baud;
  speed_t constant;
};

constexpr SpeedEntry kSpeeds[] = {
    {50, B50},       {75, B75},       {110, B110},       {134, B134},     {150, B150},
    {200, B200},     {300, B300},     {600, B600},       {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},   {9600, B9600},     {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400},
};

bool SpeedConstant(int baud, speed_t* constant) {
  for (const SpeedEntry& entry : kSpeeds) {
    if (entry.baud == baud) {
      *constant = entry.constant;
      return true;
    }
  }
  return false;
}

// Pseudo-terminal slaves: the Unix98 ones (majors 136 to 143) and the legacy ones (major 3).
bool IsPseudoTerminal(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) return false;
  const unsigned int deviceMajor = major(status.st_rdev);
  return (deviceMajor >= 136 && deviceMajor <= 143) || deviceMajor == 3;
}

}  // namespace

bool MakeLineMode(const LineSettings& line, int handshaking, termios* mode, std::string* error) {
  speed_t speed;
  if (!SpeedConstant(line.baud, &speed)) {
    *error = "unsupported speed " + std::to_string(line.baud);
    return false;
  }
  if (handshaking < 0 || handshaking > 3) {
    *error = "unsupported handshaking " + std::to_string(handshaking);
    return false;
  }
  termios raw = *mode;
  cfmakeraw(&raw);

  // Input: nothing checked, stripped, translated or marked. With INPCK off the kernel hands on
  // a byte that failed its parity check as it was received, which is what the bus logic wants;
  // IGNBRK keeps a break condition from appearing as a NUL byte.
  raw.c_iflag &= ~(INPCK | IGNPAR | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                   IXANY | BRKINT | IMAXBEL);
  raw.c_iflag |= IGNBRK;
  if (handshaking == 1 || handshaking == 3) raw.c_iflag |= IXON | IXOFF;

  raw.c_oflag &= ~OPOST;
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);

  raw.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  raw.c_cflag |= CREAD | CLOCAL;
  switch (line.dataBits) {
    case 5: raw.c_cflag |= CS5; break;
    case 6: raw.c_cflag |= CS6; break;
    case 7: raw.c_cflag |= CS7; break;
    default: raw.c_cflag |= CS8; break;
  }
  switch (line.parity) {
    case 'E': raw.c_cflag |= PARENB; break;
    case 'O': raw.c_cflag |= PARENB | PARODD; break;
    case 'M': raw.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 'S': raw.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  if (line.stopBits == 2) raw.c_cflag |= CSTOPB;
  if (handshaking == 2 || handshaking == 3) raw.c_cflag |= CRTSCTS;

  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (cfsetispeed(&raw, speed) != 0 || cfsetospeed(&raw, speed) != 0) {
    *error = "unsupported speed " + std::to_string(line.baud);
    return false;
  }
  *mode = raw;
  return true;
}

bool ApplyLineSettings(int fd, const LineSettings& line, int handshaking, std::string* error) {
  termios mode{};
  if (tcgetattr(fd, &mode) != 0) {
    *error = std::string("cannot read the line settings: ") + std::strerror(errno);
    return false;
  }
  if (!MakeLineMode(line, handshaking, &mode, error)) return false;
  if (IsPseudoTerminal(fd)) {
    // It frames nothing and keeps 8 bits without parity whatever it is asked; asking anyway
    // makes the kernel refuse a change in which nothing else differs.
    mode.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR);
    mode.c_cflag |= CS8;
  }
  if (tcsetattr(fd, TCSANOW, &mode) != 0) {
    *error = std::string("cannot apply the line settings: ") + std::strerror(errno);
    return false;
  }
  // tcsetattr succeeds when any part of the change took; a driver that cannot do the framing
  // must not leave the port silently running with other settings.
  constexpr tcflag_t checked = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
  termios actual{};
  if (tcgetattr(fd, &actual) != 0 || (actual.c_cflag & checked) != (mode.c_cflag & checked) ||
      cfgetispeed(&actual) != cfgetispeed(&mode) || cfgetospeed(&actual) != cfgetospeed(&mode)) {
    *error = "the device does not accept the line settings";
    return false;
  }
  return true;
}

}  // namespace kelvane
