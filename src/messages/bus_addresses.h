// The devices at the commonly known bus addresses, for people reading bus traffic.
#pragma once
#include <cstdint>
#include <string>

namespace kelvane {

// The device usually found at `address` ("steering wheel", "radio", ...), or the empty
// text for an address without a commonly known device.
std::string BusAddressName(uint8_t address);

}  // namespace kelvane
