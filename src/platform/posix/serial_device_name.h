// Which device node stands for the configured serial port. The bus interface is named by its
// port number n of COMn, as the configuration file has it; on this system COMn is the n-th
// on-board serial device, /dev/ttyS(n-1). A device path given explicitly wins.
#pragma once
#include <string>

#include "platform/serial_port.h"

namespace kelvane {

// The device to open for the settings: `device` when it is not empty, else /dev/ttyS(n-1) for
// COMn. Empty when there is no device: no explicit path and a port number below 1.
std::string SerialDeviceName(const SerialSettings& settings);

}  // namespace kelvane
