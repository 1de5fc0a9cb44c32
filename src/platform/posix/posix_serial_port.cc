// The POSIX serial port: opening and configuring the terminal, reading it on the
// user-interface thread, writes and the output lines.
#include "platform/posix/posix_serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <linux/serial.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/posix/terminal_mode.h"
#include "platform/posix/serial_device_name.h"

namespace kelvane {

namespace {

std::string Describe(const std::string& what, int error) {
  std::string text = what + ": " + std::strerror(error);
  if (error == EACCES || error == EPERM) {
    // The usual cause: serial devices belong to the dialout group.
    text += "\r\nAdd the user to the dialout group (sudo usermod -aG dialout USER, then log in "
            "again), or give the adapter to it with the udev rule in examples/udev.";
  }
  return text;
}

// Asks the driver to hand over each received byte at once instead of after its own timer
// (16 ms by default on many USB adapters). Drivers without the setting refuse it, harmlessly.
void RequestLowLatency(int fd) {
  serial_struct serial{};
  if (ioctl(fd, TIOCGSERIAL, &serial) != 0) return;
  serial.flags |= ASYNC_LOW_LATENCY;
  if (ioctl(fd, TIOCSSERIAL, &serial) != 0) {
    // Refused (a pseudo-terminal, a driver without it): the default latency stays.
  }
}

// Clears the exclusive flag before the device is closed. The flag belongs to the terminal,
// not to this opening: while anything else holds the terminal open (kelvane-bus at the far
// end of a pseudo-terminal, another program on a real port) it outlives the close, and
// every later open by a user who is not root fails with "Device or resource busy". A
// failure is not reported: a device already gone takes its terminal and the flag along.
void ReleaseExclusive(int fd) { (void)ioctl(fd, TIOCNXCL); }

}  // namespace

PosixSerialPort::PosixSerialPort(Pump& pump) : core_(pump) {}

PosixSerialPort::~PosixSerialPort() { Close(); }

void PosixSerialPort::Configure(const SerialSettings& settings) { core_.Configure(settings); }

bool PosixSerialPort::IsConfigured() const { return core_.IsConfigured(); }

bool PosixSerialPort::IsOpen() const { return fd_ >= 0; }

bool PosixSerialPort::DeviceLost() const { return core_.DeviceLost(); }

std::string PosixSerialPort::DeviceProblem(const SerialSettings& settings) const {
  const std::string path = SerialDeviceName(settings);
  if (path.empty()) return NoSerialDeviceText(settings.commPort);
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    return path + " does not exist: plug the adapter in, or name it in ComDevice (ls " +
           "/dev/serial/by-id/ lists the adapters plugged in)";
  }
  if (!S_ISCHR(info.st_mode)) return path + " is not a serial device: ComDevice must name one";
  if (access(path.c_str(), R_OK | W_OK) != 0) {
    return path + " cannot be opened for reading and writing by this user: add the user to the "
           "dialout group (sudo usermod -aG dialout USER, then log in again), or give the "
           "adapter to it with the udev rule in examples/udev";
  }
  return {};
}

std::string PosixSerialPort::DeviceName() const {
  return core_.IsConfigured() ? DeviceNameFor(core_.Settings()) : std::string();
}

std::string PosixSerialPort::DeviceNameFor(const SerialSettings& settings) const {
  return SerialDeviceName(settings);
}

bool PosixSerialPort::Open(std::string* error) {
  std::string unused;
  if (error == nullptr) error = &unused;
  if (IsOpen()) return true;
  const std::string path = DeviceName();
  LineSettings line;
  if (!core_.CheckOpen(path, &line, error)) return false;

  // Non-blocking so that a device waiting for carrier cannot hang the open; it stays
  // non-blocking: a read takes what is there, and Write waits for room itself.
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = Describe(path, errno);
    return false;
  }
  bool exclusive = false;
  auto fail = [&](const std::string& message) {
    *error = path + ": " + message;
    if (exclusive) ReleaseExclusive(fd);
    close(fd);
    return false;
  };
  if (!isatty(fd)) return fail("not a serial device");
  // TIOCEXCL refuses further opens of the terminal, but not to a privileged process; the
  // advisory lock also stops a second opener that runs as root, provided it locks too.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    return fail(errno == EWOULDBLOCK ? "the port is in use" : std::strerror(errno));
  }
  if (ioctl(fd, TIOCEXCL) != 0) return fail(std::strerror(errno));
  exclusive = true;
  std::string lineError;
  if (!ApplyLineSettings(fd, line, core_.Settings().handshaking, &lineError)) {
    return fail(lineError);
  }
  RequestLowLatency(fd);
  tcflush(fd, TCIFLUSH);  // bytes from before this opening are not part of its stream

  fd_ = fd;
  // The driver offers only a blocking wait for line changes (TIOCMIWAIT).
  core_.BeginOpening(fd, [this] { ReadAvailable(); }, std::make_unique<PosixModemLineDevice>(fd));
  return true;
}

void PosixSerialPort::Close() {
  if (!IsOpen()) return;
  core_.EndOpening();
  ReleaseExclusive(fd_);
  close(fd_);
  fd_ = -1;
}

void PosixSerialPort::ReadAvailable() {
  // What the device holds, read by read until it has no more, goes into the receive buffer
  // at once; then one drain delivers it. A handler that closes or reopens the port does so
  // after the reads, so nothing here outlives the opening it read. A device that never runs
  // dry (a flood) is read in rounds of kReadsPerWake, with the event loop's other work and
  // the deliveries in between; it stays readable, so the next round follows.
  char buffer[4096];
  bool drain = false;
  std::string lost;
  for (int reads = 0; reads < kReadsPerWake; ++reads) {
    const ssize_t count = read(fd_, buffer, sizeof buffer);
    if (count > 0) {
      if (core_.Take(buffer, static_cast<size_t>(count))) drain = true;
      if (static_cast<size_t>(count) < sizeof buffer) break;  // the device had no more
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Nothing to read after all. A device that says "try again" while it reports a
      // hang-up or an error would be found readable in every pass: that is its end.
      pollfd state = {fd_, POLLIN, 0};
      if (poll(&state, 1, 0) > 0 && (state.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 &&
          (state.revents & POLLIN) == 0) {
        lost = (state.revents & POLLHUP) ? "hang-up" : "device error";
      }
      break;
    }
    lost = count == 0 ? "end of data" : Describe("read", errno);
    break;
  }
  core_.EndReadRound(lost, drain);
}

bool PosixSerialPort::Write(const std::string& bytes) {
  if (!IsOpen() || core_.DeviceLost()) return false;
  // Enough for the bytes to drain at the line's speed several times over, but bounded: a
  // stalled line must not hang the user-interface thread.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000) +
                        std::chrono::milliseconds(2) * bytes.size();
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t count = write(fd_, bytes.data() + done, bytes.size() - done);
    if (count > 0) {
      done += static_cast<size_t>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd out = {fd_, POLLOUT, 0};
    int ready = poll(&out, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return false;
    if (ready > 0 && (out.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
  }
  return true;
}

bool PosixSerialPort::SetRts(bool high) { return core_.SetLine(ModemOutputLine::kRts, high); }

bool PosixSerialPort::SetDtr(bool high) { return core_.SetLine(ModemOutputLine::kDtr, high); }

void PosixSerialPort::SetOnEvent(std::function<void(const SerialEvent&)> onEvent) {
  core_.SetOnEvent(std::move(onEvent));
}

}  // namespace kelvane
