// The kernel's virtual input device: the narrow seam under the uinput key injector, with
// /dev/uinput behind it in the program and a fake that records the events in the tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kelvane {

class UinputDevice {
 public:
  virtual ~UinputDevice() = default;

  // Creates the keyboard, able to send the given key codes, unless it exists already. False,
  // with *error saying why and what to do, when it cannot be created.
  virtual bool Open(const std::vector<uint16_t>& keyCodes, std::string* error) = 0;
  // Sends one input event (type, code, value as in linux/input.h). False when it could not be
  // written.
  virtual bool Write(uint16_t type, uint16_t code, int32_t value) = 0;
};

}  // namespace kelvane
