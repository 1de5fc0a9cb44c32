// COMn to device-node naming.
#include "platform/posix/serial_device_name.h"

namespace kelvane {

std::string SerialDeviceName(const SerialSettings& settings) {
  if (!settings.device.empty()) return settings.device;
  if (settings.commPort < 1) return {};
  // COM numbers count from 1 and ttyS numbers from 0, so commPort 3 gives /dev/ttyS2.
  return "/dev/ttyS" + std::to_string(settings.commPort - 1);
}

}  // namespace kelvane
