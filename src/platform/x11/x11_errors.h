// Error numbers of the window-system and key calls on X11, as found in a failed CallResult.
#pragma once
#include <cstdint>

namespace kelvane {

constexpr int32_t kX11ErrorNoDisplay = 1;       // "Cannot open display <name>"
constexpr int32_t kX11ErrorConnectionLost = 2;  // "Connection to display <name> lost"

}  // namespace kelvane
