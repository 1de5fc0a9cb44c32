// The uinput keyboard: the key bits are declared before the device is created, and every
// event is one struct input_event written to the control file.
#include "platform/uinput/linux_uinput_device.h"

#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kelvane {

// Creates a virtual keyboard through the uinput control file and writes input events to it. Open
// does its setup on a local descriptor and stores it in fd_ only when each step succeeded, so fd_
// >= 0 means that the keyboard exists. Write depends on that, and so does the destructor, which
// removes the keyboard.
LinuxUinputDevice::LinuxUinputDevice(std::string path) : path_(std::move(path)) {}

LinuxUinputDevice::~LinuxUinputDevice() {
  if (fd_ >= 0) {
    ioctl(fd_, UI_DEV_DESTROY);
    close(fd_);
  }
}

bool LinuxUinputDevice::Open(const std::vector<uint16_t>& keyCodes, std::string* error) {
  // Once the keyboard exists, the key codes of a later call are ignored.
  if (fd_ >= 0) return true;
  int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Saved at once, because building the message may change errno.
    int why = errno;
    if (why == ENOENT || why == ENODEV) {
      *error = path_ + " does not exist: this kernel has no uinput (load it with modprobe uinput)";
    } else if (why == EACCES || why == EPERM) {
      *error = "No write access to " + path_ +
               " (a udev rule or the input group gives it; see the README)";
    } else {
      *error = "Cannot open " + path_ + ": " + std::strerror(why);
    }
    return false;
  }
  bool ok = ioctl(fd, UI_SET_EVBIT, EV_KEY) == 0 && ioctl(fd, UI_SET_EVBIT, EV_SYN) == 0;
  // After the first failure no further ioctl runs, so errno still belongs to the failed step when
  // the message below is built.
  for (uint16_t code : keyCodes) ok = ok && ioctl(fd, UI_SET_KEYBIT, static_cast<int>(code)) == 0;
  uinput_setup setup{};
  setup.id.bustype = BUS_VIRTUAL;
  setup.id.vendor = 0x4b56;  // "KV"
  setup.id.product = 0x0001;
  // The struct starts zeroed, so copying at most one byte less than the field leaves the name
  // terminated.
  std::strncpy(setup.name, kUinputKeyboardName, UINPUT_MAX_NAME_SIZE - 1);
  ok = ok && ioctl(fd, UI_DEV_SETUP, &setup) == 0 && ioctl(fd, UI_DEV_CREATE) == 0;
  if (!ok) {
    *error = "Cannot create a keyboard through " + path_ + ": " + std::strerror(errno);
    close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool LinuxUinputDevice::Write(uint16_t type, uint16_t code, int32_t value) {
  if (fd_ < 0) return false;
  input_event event{};
  event.type = type;
  event.code = code;
  event.value = value;
  return write(fd_, &event, sizeof event) == static_cast<ssize_t>(sizeof event);
}

}  // namespace kelvane
