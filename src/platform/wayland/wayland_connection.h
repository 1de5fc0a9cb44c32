// One connection to a Wayland compositor that survives the compositor going away: it is
// opened on first use, dropped when it breaks (a protocol error or a lost socket ends nothing
// but the connection), and opened again by the next call. It binds the seat itself and lists
// the other globals, which their users bind.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct wl_display;
struct wl_interface;
struct wl_registry;
struct wl_seat;

namespace kelvane {

// A global object the compositor offers.
struct WaylandGlobal {
  uint32_t name = 0;
  std::string interface;
  uint32_t version = 0;
};

class WaylandConnection {
 public:
  // `displayName` empty means the WAYLAND_DISPLAY of the environment (or "wayland-0"); a
  // name with a slash is the socket's full path.
  explicit WaylandConnection(std::string displayName);
  ~WaylandConnection();
  WaylandConnection(const WaylandConnection&) = delete;
  WaylandConnection& operator=(const WaylandConnection&) = delete;

  // The open display, connecting first (with one round trip for the globals) if needed;
  // nullptr when no compositor can be reached, then LastFailureText says why. A connection
  // found broken, or whose compositor hung up, is closed (after the close hook ran) and
  // opened again.
  wl_display* Get();
  // Called just before the connection closes, so that its users destroy their objects.
  void SetCloseHook(std::function<void()> hook) { closeHook_ = std::move(hook); }

  // The display name as shown in messages.
  std::string Name() const;
  int32_t LastFailureNumber() const { return failureNumber_; }
  const std::string& LastFailureText() const { return failureText_; }
  // True when the open connection has broken: a protocol error, or a request, round trip or
  // wait that failed. The next Get() reconnects.
  bool Broken() const;

  // The global with this interface name, nullptr when the compositor offers none.
  const WaylandGlobal* FindGlobal(const char* interface) const;
  // Binds a global at min(version, offered version); nullptr without a connection.
  void* Bind(const WaylandGlobal& global, const wl_interface* interface, uint32_t version);
  // The first seat, nullptr when there is none.
  wl_seat* Seat() const { return seat_; }

  // Sends the queued requests and waits until the compositor handled them, dispatching the
  // events that came meanwhile. False when the connection broke.
  bool Roundtrip();
  // Sends the queued requests. False when the connection broke.
  bool Flush();
  // Waits up to maxMs for events and dispatches them; returns sooner when some arrived.
  // False when the connection broke.
  bool Dispatch(int maxMs);

 private:
  void Close();
  static void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version);
  static void OnGlobalRemove(void* data, wl_registry* registry, uint32_t name);

  std::string displayName_;
  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  std::vector<WaylandGlobal> globals_;
  std::function<void()> closeHook_;
  // Set when a call on the display failed. libwayland does not count every failure as an
  // error of the display: a write to a compositor that went away (EPIPE) leaves none.
  bool failed_ = false;
  int32_t failureNumber_ = 0;
  std::string failureText_;
};

}  // namespace kelvane
