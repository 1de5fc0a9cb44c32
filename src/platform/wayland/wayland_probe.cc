// The probe uses a connection of its own, closed before the program's backends connect.
#include "platform/wayland/wayland_probe.h"

#include "platform/wayland/wayland_connection.h"

namespace kelvane {

WaylandOffer ProbeWayland(const std::string& displayName) {
  WaylandOffer offer;
  WaylandConnection connection(displayName);
  if (connection.Get() == nullptr) {
    offer.error = connection.LastFailureText();
    return offer;
  }
  offer.reachable = true;
  offer.toplevels = connection.FindGlobal("zwlr_foreign_toplevel_manager_v1") != nullptr;
  offer.virtualKeyboard = connection.FindGlobal("zwp_virtual_keyboard_manager_v1") != nullptr;
  return offer;
}

}  // namespace kelvane
