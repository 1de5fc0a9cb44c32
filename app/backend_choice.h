// Which window system and key injector the program uses, chosen once at start-up from the
// environment, what the Wayland compositor offers and the command line.
#pragma once
#include <string>

#include "platform/wayland/wayland_probe.h"

namespace kelvane {

enum class WindowBackend { kWayland, kX11 };
enum class KeyBackend { kWayland, kX11, kUinput };

struct BackendFacts {
  std::string waylandDisplay;  // WAYLAND_DISPLAY, empty when unset
  std::string x11Display;      // DISPLAY, empty when unset
  WaylandOffer offer;          // what the compositor offers; asked only with WAYLAND_DISPLAY
  bool keysThroughUinput = false;  // --keys uinput
};

struct BackendChoice {
  WindowBackend windows = WindowBackend::kX11;
  KeyBackend keys = KeyBackend::kX11;
  std::string summary;  // one line naming both, for standard error
  std::string advice;   // what to do where neither serves fully; empty when both do
};

// Wayland for both when WAYLAND_DISPLAY is set and the compositor offers foreign-toplevel
// management and a virtual keyboard; otherwise X11 (which, without DISPLAY, finds no windows
// and types nothing, and says so). --keys uinput takes the keys to the kernel's keyboard with
// either window system.
BackendChoice ChooseBackends(const BackendFacts& facts);

}  // namespace kelvane
