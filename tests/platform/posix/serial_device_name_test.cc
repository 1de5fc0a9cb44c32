// Which device node a configured port opens.
#include "platform/posix/serial_device_name.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

// One row for each setting of port and device. commPort counts from 1 while the ttyS nodes count
// from 0, so 12 gives /dev/ttyS11. A device that is not empty wins whatever the port; without one,
// a port of 0 or below gives an empty name.
struct DeviceCase {
  int16_t commPort;
  const char* device;
  const char* expected;
};

TEST(SerialDeviceNameTest, NamesTheDeviceForEachPort) {
  const DeviceCase cases[] = {
      {1, "", "/dev/ttyS0"},
      {2, "", "/dev/ttyS1"},
      {5, "", "/dev/ttyS4"},
      {12, "", "/dev/ttyS11"},
      {0, "", ""},
      {-3, "", ""},
      {1, "/dev/ttyUSB0", "/dev/ttyUSB0"},
      {0, "/dev/pts/7", "/dev/pts/7"},
      {7, "/dev/serial/by-id/usb-ibus", "/dev/serial/by-id/usb-ibus"},
  };
  for (const DeviceCase& c : cases) {
    SerialSettings settings;
    settings.commPort = c.commPort;
    settings.device = c.device;
    EXPECT_EQ(SerialDeviceName(settings), c.expected)
        << "COM" << c.commPort << " device \"" << c.device << "\"";
  }
}

}  // namespace
}  // namespace kelvane
