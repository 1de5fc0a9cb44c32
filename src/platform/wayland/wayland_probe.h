// What a Wayland compositor offers for the window system and the keys, asked once at start-up
// to choose the backends.
#pragma once
#include <string>

namespace kelvane {

struct WaylandOffer {
  bool reachable = false;        // a compositor answered
  bool toplevels = false;        // zwlr_foreign_toplevel_manager_v1
  bool virtualKeyboard = false;  // zwp_virtual_keyboard_manager_v1
  std::string error;             // why it is not reachable
};

// Connects, lists the globals and disconnects. `displayName` as for WaylandConnection.
WaylandOffer ProbeWayland(const std::string& displayName);

}  // namespace kelvane
