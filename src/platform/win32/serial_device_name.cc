// COMn to device naming on Windows.
#include "platform/win32/serial_device_name.h"

#include <cctype>

namespace kelvane {

std::string Win32SerialDeviceName(const SerialSettings& settings) {
  if (!settings.device.empty()) return settings.device;
  if (settings.commPort < 1) return {};
  return "\\\\.\\COM" + std::to_string(settings.commPort);
}

std::string Win32SerialLockName(const std::string& device) {
  std::string name = "Local\\kelvane.serial.";
  // "\\.\COM3" and "COM3" name the same port.
  std::string rest = device;
  if (rest.rfind("\\\\.\\", 0) == 0) rest = rest.substr(4);
  for (char c : rest) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '.') {
      name += static_cast<char>(std::toupper(byte));
    } else {
      name += '_';
    }
  }
  return name;
}

}  // namespace kelvane
