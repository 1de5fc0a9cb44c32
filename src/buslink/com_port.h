// Setting up, opening and closing the serial port that reaches the bus, and opening it again
// when its device is lost or was missing at start-up (an adapter unplugged, plugged in late).
// Problems are shown in message boxes or on standard error and never end the program.
#pragma once
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/serial_port.h"
#include "state/bus_link.h"
#include "state/settings.h"

namespace kelvane {

struct Kelvane;

// The settings the port is configured with for iComPort (1 to 5) and sComDevice.
SerialSettings ComPortSettings(const Settings& settings);

// Whether n names one of the ports the program opens, COM1 to COM5.
inline bool IsComPortNumber(int16_t n) { return n >= 1 && n <= 5; }

// Closes the port, then configures it for COM1 to COM5 at 9600,E,8,1 without flow control.
// Any other number is reported, and the port is left unconfigured (and so is never opened).
void InitComPort(const Settings& settings, const Platform& platform, const int16_t& ComPort);

// Opens the configured port unless it is open. A failure shows "Error Opening COM port !"
// with the device, the reason and the fix on the lines after it; then the port is tried
// again every so often (OnTmrReconnect), so that a device plugged in later is taken.
void OpenComPort(BusLink& link, const Platform& platform);

// The port's device went away: the port is closed, the matches a cut frame left are
// abandoned, the loss is shown (the Serial Port label, one line on standard error) and the
// port is tried again every so often. Nothing blocks.
void OnComPortLost(Kelvane& form, const std::string& reason);

// The tick of TmrReconnect: one quiet attempt to open the port. When it opens, the line
// settings are those configured, the switched line is driven as it last was, the matches are
// abandoned, the label and standard error say the device is back and onPortBack runs;
// otherwise the next attempt waits longer, up to kReconnectMaxMs.
void OnTmrReconnect(Kelvane& form);

// The Serial Port label: "COMn" while the port is open, "COMn lost" while its device is gone.
std::string ComPortLabel(const Settings& settings, const BusLink& link);

// The port's state for a service manager: "STATUS=" and a sentence naming the device.
std::string ComPortServiceStatus(const Settings& settings, const BusLink& link,
                                 const SerialPort& port);

// The first wait before opening a lost device again, and the longest.
constexpr int kReconnectFirstMs = 250;
constexpr int kReconnectMaxMs = 1000;

// Closes the port if it is open.
void CloseComPort(SerialPort& port);

}  // namespace kelvane
