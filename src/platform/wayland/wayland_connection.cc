// The Wayland connection. Waiting uses libwayland's read protocol (prepare, poll, read,
// dispatch), so a wait never blocks longer than asked even when another event queue exists.
#include "platform/wayland/wayland_connection.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/wayland/wayland_errors.h"

namespace kelvane {
// Keeps one compositor connection and replaces it when it breaks. Get is the entry point: it
// closes a broken connection, connects, and fills the list of globals and the seat through the
// registry callbacks during one round trip. Roundtrip, Flush and Dispatch do not reconnect; they
// set failed_ and return false, and the next Get acts on it. Pointers obtained from an earlier
// connection are invalid after that, which is why Close runs the hook first.
WaylandConnection::WaylandConnection(std::string displayName)
    : displayName_(std::move(displayName)) {}

WaylandConnection::~WaylandConnection() { Close(); }

std::string WaylandConnection::Name() const {
  if (!displayName_.empty()) return displayName_;
  const char* fromEnvironment = std::getenv("WAYLAND_DISPLAY");
  return fromEnvironment != nullptr && *fromEnvironment ? fromEnvironment : "wayland-0";
}

void WaylandConnection::OnGlobal(void* data, wl_registry* registry, uint32_t name,
                                 const char* interface, uint32_t version) {
  auto* self = static_cast<WaylandConnection*>(data);
  self->globals_.push_back({name, interface, version});
  // Only the first seat announced is bound, at version 1 even when the compositor offers more: an
  // offer of 7 gives min(7, 1) = 1.
  if (self->seat_ == nullptr && std::strcmp(interface, wl_seat_interface.name) == 0) {
    self->seat_ = static_cast<wl_seat*>(
        wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 1u)));
  }
}

void WaylandConnection::OnGlobalRemove(void* data, wl_registry*, uint32_t name) {
  auto* self = static_cast<WaylandConnection*>(data);
  self->globals_.erase(std::remove_if(self->globals_.begin(), self->globals_.end(),
                                      [&](const WaylandGlobal& g) { return g.name == name; }),
                       self->globals_.end());
}

wl_display* WaylandConnection::Get() {
  if (display_ != nullptr && !failed_) {
    // A compositor that went away shows as a hang-up on the socket; a client that only
    // writes would otherwise learn of it only when a flush fails, after its requests.
    pollfd descriptor{wl_display_get_fd(display_), 0, 0};
    // A timeout of 0 only looks and never waits. Hang-up and error are reported although no events
    // were asked for.
    if (poll(&descriptor, 1, 0) > 0 && (descriptor.revents & (POLLHUP | POLLERR)) != 0) {
      failed_ = true;
    }
  }
  // Close sets display_ to null, so a broken connection falls through to the connecting code
  // below.
  if (display_ != nullptr && Broken()) Close();
  if (display_ != nullptr) return display_;
  failureNumber_ = 0;
  failureText_.clear();
  display_ = wl_display_connect(displayName_.empty() ? nullptr : displayName_.c_str());
  if (display_ == nullptr) {
    failureNumber_ = kWaylandErrorNoDisplay;
    failureText_ = "Cannot connect to Wayland display " + Name();
    return nullptr;
  }
  // Static because libwayland keeps the pointer and calls through it for as long as the registry
  // lives.
  static const wl_registry_listener listener = {&WaylandConnection::OnGlobal,
                                                &WaylandConnection::OnGlobalRemove};
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &listener, this);
  // The registry announces the globals as events, so globals_ and seat_ are filled only once this
  // returns.
  if (wl_display_roundtrip(display_) < 0) {
    Close();
    failureNumber_ = kWaylandErrorConnectionLost;
    failureText_ = "Connection to Wayland display " + Name() + " lost";
    return nullptr;
  }
  return display_;
}

bool WaylandConnection::Broken() const {
  return display_ != nullptr && (failed_ || wl_display_get_error(display_) != 0);
}

const WaylandGlobal* WaylandConnection::FindGlobal(const char* interface) const {
  for (const WaylandGlobal& global : globals_) {
    // The pointer leads into globals_, so it holds only until a global comes or goes or the
    // connection closes.
    if (global.interface == interface) return &global;
  }
  return nullptr;
}

void* WaylandConnection::Bind(const WaylandGlobal& global, const wl_interface* interface,
                              uint32_t version) {
  if (registry_ == nullptr) return nullptr;
  // Asking for version 3 when 2 is offered binds 2; binding above the offer would be a protocol
  // error that ends the connection.
  return wl_registry_bind(registry_, global.name, interface, std::min(version, global.version));
}

bool WaylandConnection::Roundtrip() {
  if (display_ == nullptr) return false;
  if (wl_display_roundtrip(display_) < 0) failed_ = true;
  return !Broken();
}

bool WaylandConnection::Flush() {
  if (display_ == nullptr) return false;
  // A full socket buffer (EAGAIN) is waited out; anything else means the connection broke.
  while (wl_display_flush(display_) < 0) {
    pollfd descriptor{wl_display_get_fd(display_), POLLOUT, 0};
    // Each wait for room lasts at most one second; a timeout counts as a broken connection.
    if (errno != EAGAIN || poll(&descriptor, 1, 1000) <= 0) {
      failed_ = true;
      return false;
    }
  }
  return !Broken();
}

bool WaylandConnection::Dispatch(int maxMs) {
  if (display_ == nullptr) return false;
  // Preparing fails while received events are still queued. They are dispatched first, or the poll
  // below could wait for news that is already here.
  while (wl_display_prepare_read(display_) != 0) {
    if (wl_display_dispatch_pending(display_) < 0) {
      failed_ = true;
      return false;
    }
  }
  if (!Flush()) {
    // A successful prepare must end in a read or a cancel, or other threads reading this display
    // would wait for it.
    wl_display_cancel_read(display_);
    return false;
  }
  pollfd descriptor{wl_display_get_fd(display_), POLLIN, 0};
  // A negative timeout would make poll wait forever, so it is raised to 0.
  int ready = poll(&descriptor, 1, std::max(maxMs, 0));
  if (ready > 0) {
    // Reading only queues the events; the dispatch below runs their handlers.
    if (wl_display_read_events(display_) < 0) failed_ = true;
  } else {
    wl_display_cancel_read(display_);
  }
  if (!failed_ && wl_display_dispatch_pending(display_) < 0) failed_ = true;
  return !Broken();
}

void WaylandConnection::Close() {
  if (display_ == nullptr) return;
  // The hook runs while the display is still open, because its users' objects cannot be destroyed
  // properly after the disconnect.
  if (closeHook_) closeHook_();
  if (seat_ != nullptr) wl_seat_destroy(seat_);
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  wl_display_disconnect(display_);
  display_ = nullptr;
  registry_ = nullptr;
  seat_ = nullptr;
  globals_.clear();
  // Cleared so that the next connection does not start out as broken.
  failed_ = false;
}

}  // namespace kelvane
