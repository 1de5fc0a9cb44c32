// Error numbers of the window-system and key calls on Wayland, as found in a failed
// CallResult.
#pragma once
#include <cstdint>

namespace kelvane {

constexpr int32_t kWaylandErrorNoDisplay = 1;       // "Cannot connect to Wayland display <name>"
constexpr int32_t kWaylandErrorConnectionLost = 2;  // "Connection to Wayland display <name> lost"
constexpr int32_t kWaylandErrorNoProtocol = 3;      // the compositor lacks a needed protocol

}  // namespace kelvane
