// The POSIX serial port: opening and configuring the terminal, the reader thread, writes and
// the output lines.
#include "platform/posix/posix_serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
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

#include "platform/common/receive_buffer.h"
#include "platform/posix/line_settings.h"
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

}  // namespace

PosixSerialPort::PosixSerialPort(Pump& pump)
    : pump_(pump), delivery_(std::make_shared<PortDelivery>()) {}

PosixSerialPort::~PosixSerialPort() { Close(); }

void PosixSerialPort::Configure(const SerialSettings& settings) {
  settings_ = settings;
  configured_ = true;
}

bool PosixSerialPort::IsConfigured() const { return configured_; }

bool PosixSerialPort::IsOpen() const { return fd_ >= 0; }

bool PosixSerialPort::DeviceLost() const { return deviceLost_; }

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
  return configured_ ? DeviceNameFor(settings_) : std::string();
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
  if (!CheckOpenSettings(configured_, settings_, path, &line, error)) return false;

  // Non-blocking so that a device waiting for carrier cannot hang the open; it stays
  // non-blocking, the reader polls and Write waits for room itself.
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = Describe(path, errno);
    return false;
  }
  auto fail = [&](const std::string& message) {
    *error = path + ": " + message;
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
  std::string lineError;
  if (!ApplyLineSettings(fd, line, settings_.handshaking, &lineError)) return fail(lineError);
  RequestLowLatency(fd);
  tcflush(fd, TCIFLUSH);  // bytes from before this opening are not part of its stream

  int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd < 0) return fail(std::strerror(errno));

  fd_ = fd;
  wakeFd_ = wakeFd;
  deviceLost_ = false;
  const uint64_t session = ++delivery_->session;
  // A buffer of its own for each opening: drains still queued from an earlier one find theirs.
  auto received = std::make_shared<ReceiveBuffer>();
  reader_ = std::thread(
      [this, fd, wakeFd, session, received, discard = settings_.nullDiscard] {
        ReadLoop(fd, wakeFd, session, received, discard);
      });
  received_ = received;
  lines_ = std::make_unique<PosixModemLineDevice>(fd);
  watcher_.Start(*lines_, [this, session](int16_t code) {
    PostPortEvent(pump_, delivery_, session, SerialEvent{code, {}});
  });
  return true;
}

void PosixSerialPort::Close() {
  if (!IsOpen()) return;
  ++delivery_->session;
  uint64_t one = 1;
  if (write(wakeFd_, &one, sizeof one) < 0) {
    // An eventfd write fails only when its counter is full, which already means "wake up".
  }
  reader_.join();
  received_->Clear();  // what the closed opening received is not delivered any more
  received_.reset();
  watcher_.Stop();
  lines_.reset();
  close(wakeFd_);
  close(fd_);
  wakeFd_ = -1;
  fd_ = -1;
  deviceLost_ = false;
}

void PosixSerialPort::ReadLoop(int fd, int wakeFd, uint64_t session,
                               const std::shared_ptr<ReceiveBuffer>& received,
                               bool nullDiscard) {
  // What each read returns is handed over at once: nothing waits for the line to fall quiet,
  // so the last byte of a frame reaches the user-interface thread as soon as it is read.
  std::string batch;
  auto handOver = [&] {
    if (batch.empty()) return;
    if (received->Append(batch)) QueueDrain(pump_, delivery_, session, received);
    batch.clear();
  };
  char buffer[4096];
  std::string reason = "the device went away";
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int ready = poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      reason = Describe("poll", errno);
      break;
    }
    if (fds[1].revents != 0) return;  // Close asked the reader to end
    const short revents = fds[0].revents;
    if (revents & POLLIN) {
      ssize_t count = read(fd, buffer, sizeof buffer);
      if (count > 0) {
        for (ssize_t i = 0; i < count; ++i) {
          if (!(nullDiscard && buffer[i] == '\0')) batch.push_back(buffer[i]);
        }
        handOver();
        continue;
      }
      // A readable device that gives nothing but "try again" while also reporting a hangup
      // would make this loop spin; anything other than a plain retry ends the reader.
      if (count < 0 && (errno == EAGAIN || errno == EINTR) &&
          (revents & (POLLHUP | POLLERR | POLLNVAL)) == 0) {
        continue;
      }
      reason = count == 0 ? "end of data" : Describe("read", errno);
      break;
    }
    if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
      reason = (revents & POLLHUP) ? "hang-up" : "device error";
      break;
    }
  }
  handOver();  // what came before the end is still delivered
  // The device vanished: the reader ends, writes fail from now on, Close still works, and
  // the user-interface thread hears of it after the last bytes.
  deviceLost_ = true;
  if (received->AppendEnd(reason)) QueueDrain(pump_, delivery_, session, received);
}

bool PosixSerialPort::Write(const std::string& bytes) {
  if (!IsOpen() || deviceLost_) return false;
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

bool PosixSerialPort::SetRts(bool high) {
  return IsOpen() && lines_->SetLine(ModemOutputLine::kRts, high);
}

bool PosixSerialPort::SetDtr(bool high) {
  return IsOpen() && lines_->SetLine(ModemOutputLine::kDtr, high);
}

void PosixSerialPort::SetOnEvent(std::function<void(const SerialEvent&)> onEvent) {
  delivery_->onEvent = std::move(onEvent);
}

}  // namespace kelvane
