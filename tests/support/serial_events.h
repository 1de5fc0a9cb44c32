// What the serial-port tests do with any port: open it as configured, and read the bytes its
// events carried.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/serial_port.h"

namespace kelvane::test {

// Configures the port with `settings` and opens it; the failure carries the port's error.
inline ::testing::AssertionResult ConfigureAndOpen(SerialPort& port,
                                                   const SerialSettings& settings) {
  port.Configure(settings);
  std::string error;
  if (!port.Open(&error)) return ::testing::AssertionFailure() << error;
  if (!port.IsOpen()) return ::testing::AssertionFailure() << "open but not IsOpen";
  return ::testing::AssertionSuccess();
}

// The received bytes of `events`, in order; the other events carry none.
inline std::string ReceivedBytes(const std::vector<SerialEvent>& events) {
  std::string bytes;
  for (const SerialEvent& event : events) {
    if (event.commEvent == kCommEvReceive) bytes += event.input;
  }
  return bytes;
}

}  // namespace kelvane::test
