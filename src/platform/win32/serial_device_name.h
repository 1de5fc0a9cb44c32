// Which device stands for the configured serial port on Windows: COMn is opened as
// "\\.\COMn", the device namespace form that also reaches COM10 and above. A device name
// given explicitly (ComDevice, for example "\\.\COM12" or a USB adapter's name) wins.
#pragma once
#include <string>

#include "platform/serial_port.h"

namespace kelvane {

// `device` when it is not empty, else "\\.\COMn". Empty for a port number below 1.
std::string Win32SerialDeviceName(const SerialSettings& settings);

// The name of the lock object that keeps a second opener (another Kelvane) off the same
// device: the device name in upper case, reduced to letters, digits and '.', after a fixed
// prefix. Windows' own COM drivers already refuse a second open; this lock also holds where a
// device does not (Wine's serial ports, some virtual port drivers).
std::string Win32SerialLockName(const std::string& device);

}  // namespace kelvane
