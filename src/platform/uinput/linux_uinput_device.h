// A keyboard made through /dev/uinput. It lives as long as this object; the desktop sees it
// as one more keyboard plugged in.
#pragma once
#include <string>
#include <vector>

#include "platform/uinput/uinput_device.h"

namespace kelvane {

// The device's name, as evdev and the desktop's input settings show it.
constexpr const char* kUinputKeyboardName = "Kelvane virtual keyboard";

class LinuxUinputDevice : public UinputDevice {
 public:
  // `path` is the uinput control device, normally /dev/uinput.
  explicit LinuxUinputDevice(std::string path = "/dev/uinput");
  ~LinuxUinputDevice() override;
  LinuxUinputDevice(const LinuxUinputDevice&) = delete;
  LinuxUinputDevice& operator=(const LinuxUinputDevice&) = delete;

  bool Open(const std::vector<uint16_t>& keyCodes, std::string* error) override;
  bool Write(uint16_t type, uint16_t code, int32_t value) override;

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace kelvane
