// A small Wayland client for the window-system and key tests: it opens one xdg toplevel with
// the given title, prints "ready" once the window is mapped, "activated" and "deactivated"
// when the compositor changes its state, and one line "key <keysym name> <modifiers>" per key
// press it receives, where the modifiers are S (Shift), C (Control), A (Alt) or "-", read from
// the keymap the compositor sent. It ends when its standard input closes, so it never
// outlives the test that started it. With --times each key line ends in " @" and the
// steady clock's microseconds when the key arrived, for latency measurements.
//
//   kelvane_wayland_test_client --title TEXT [--times] [--app-id ID]
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "xdg-shell-client-protocol.h"

namespace {

// Maps one window and turns compositor events into lines on standard output. main binds the
// globals through OnGlobal in one roundtrip, creates the toplevel, then runs a poll loop; the
// callbacks dispatched there, on the same thread, share the one Client passed as listener data.
// For keys, OnSeatCapabilities gets the keyboard, OnKeymap builds the xkb state, OnModifiers keeps
// it current and OnKey reads it. For activation, OnToplevelConfigure only records the new state,
// and OnSurfaceConfigure, which ends the configure sequence, applies and prints it.
struct Client {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  wl_seat* seat = nullptr;
  xdg_wm_base* wmBase = nullptr;
  wl_surface* surface = nullptr;
  xdg_surface* xdgSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  wl_keyboard* keyboard = nullptr;
  xkb_context* xkb = nullptr;
  xkb_keymap* keymap = nullptr;
  // Null until a keymap has been accepted; OnKey and OnModifiers must cope with that.
  xkb_state* state = nullptr;
  bool ready = false;
  bool activated = false;
  // What the latest toplevel configure said; it becomes activated only when the surface configure
  // that closes the sequence arrives.
  bool pendingActivated = false;
  bool times = false;
};

void Print(const std::string& line) {
  std::printf("%s\n", line.c_str());
  // Standard output to a pipe is fully buffered, so without the flush a test waiting for a line
  // would not see it until the client ends.
  std::fflush(stdout);
}

// Makes a shared-memory buffer with every byte 0xFF, which is white in XRGB8888. At 4 bytes a
// pixel, 200 by 100 gives a stride of 800 and a size of 80000 bytes.
wl_buffer* WhiteBuffer(wl_shm* shm, int width, int height) {
  int stride = width * 4;
  int size = stride * height;
  int fd = memfd_create("kelvane-test-buffer", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, size) != 0) return nullptr;
  void* data = mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data != MAP_FAILED) {
    std::memset(data, 0xFF, static_cast<size_t>(size));
    munmap(data, static_cast<size_t>(size));
  }
  // The pool is made from the descriptor, not the mapping, so the mapping can already be gone. The
  // buffer keeps the pool's memory alive after the pool is destroyed, and libwayland duplicates
  // the descriptor when it queues the request, so closing ours is fine.
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
  wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  return buffer;
}

// Builds the letters in the fixed order S, C, A, so Control with Shift gives "SC" whichever was
// pressed first. The xkb call returns -1 for a modifier the keymap does not have, hence the test
// for more than 0 instead of non-zero.
std::string Modifiers(xkb_state* state) {
  std::string out;
  if (state == nullptr) return "-";
  if (xkb_state_mod_name_is_active(state, XKB_MOD_NAME_SHIFT, XKB_STATE_MODS_EFFECTIVE) > 0) out += 'S';
  if (xkb_state_mod_name_is_active(state, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0) out += 'C';
  if (xkb_state_mod_name_is_active(state, XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0) out += 'A';
  return out.empty() ? "-" : out;
}

// The descriptor belongs to the client once the event arrives, so each path closes it. The mapping
// outlives the close and is needed only until the text is compiled.
void OnKeymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
  auto* client = static_cast<Client*>(data);
  if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
    close(fd);
    return;
  }
  void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (text == MAP_FAILED) return;
  xkb_keymap* keymap = xkb_keymap_new_from_string(client->xkb, static_cast<const char*>(text),
                                                  XKB_KEYMAP_FORMAT_TEXT_V1,
                                                  XKB_KEYMAP_COMPILE_NO_FLAGS);
  munmap(text, size);
  if (keymap == nullptr) {
    Print("keymap refused");
    return;
  }
  // The old state and keymap are dropped only after the new one compiled, so a refused keymap
  // leaves the previous one working. The new state starts with no modifiers held until OnModifiers
  // fills it.
  if (client->state != nullptr) xkb_state_unref(client->state);
  if (client->keymap != nullptr) xkb_keymap_unref(client->keymap);
  client->keymap = keymap;
  client->state = xkb_state_new(keymap);
}

// Prints one line per press. Releases are dropped, and Wayland leaves key repeat to the client,
// which this one does not do, so a held key gives a single line.
void OnKey(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
  auto* client = static_cast<Client*>(data);
  if (state != WL_KEYBOARD_KEY_STATE_PRESSED) return;
  // The protocol sends evdev codes, and XKB keycodes are those plus 8: the A key, evdev 30, is
  // looked up as 38. The state applies level and layout, so Shift with that key on a US layout
  // prints "A" with modifier S. Without a keymap the line is "key NoSymbol -".
  xkb_keysym_t keysym = client->state != nullptr
                            ? xkb_state_key_get_one_sym(client->state, key + 8)
                            : XKB_KEY_NoSymbol;
  char name[64];
  if (xkb_keysym_get_name(keysym, name, sizeof name) < 0) std::strcpy(name, "NoSymbol");
  std::string line = std::string("key ") + name + " " + Modifiers(client->state);
  if (client->times) {
    line += " @" + std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count());
  }
  Print(line);
}

void OnModifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched,
                 uint32_t locked, uint32_t group) {
  auto* client = static_cast<Client*>(data);
  if (client->state != nullptr) {
    // The compositor sends whole masks, not changes, so they replace what the state held. It sends
    // only one effective layout, which goes in the last argument with the other two layouts 0.
    xkb_state_update_mask(client->state, depressed, latched, locked, 0, 0, group);
  }
}

// The entries must stay in the protocol's event order: keymap, enter, leave, key, modifiers,
// repeat info. libwayland calls them by position and aborts on a null entry, so ignored events
// need an empty function.
const wl_keyboard_listener kKeyboardListener = {
    &OnKeymap,
    [](void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {},
    [](void*, wl_keyboard*, uint32_t, wl_surface*) {},
    &OnKey,
    &OnModifiers,
    [](void*, wl_keyboard*, int32_t, int32_t) {},
};

// Can run repeatedly as devices come and go. The null checks keep one keyboard object at a time,
// so a repeated announcement does not add a second listener and double each key line.
void OnSeatCapabilities(void* data, wl_seat* seat, uint32_t capabilities) {
  auto* client = static_cast<Client*>(data);
  bool hasKeyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  if (hasKeyboard && client->keyboard == nullptr) {
    client->keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(client->keyboard, &kKeyboardListener, client);
  } else if (!hasKeyboard && client->keyboard != nullptr) {
    wl_keyboard_release(client->keyboard);
    client->keyboard = nullptr;
  }
}

const wl_seat_listener kSeatListener = {&OnSeatCapabilities,
                                        [](void*, wl_seat*, const char*) {}};

// A compositor may treat a client that leaves pings unanswered as hung.
const xdg_wm_base_listener kWmBaseListener = {
    [](void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }};

void OnToplevelConfigure(void* data, xdg_toplevel*, int32_t, int32_t, wl_array* states) {
  auto* client = static_cast<Client*>(data);
  // The array lists all states that hold now, so activation is cleared first and a missing entry
  // means deactivated.
  client->pendingActivated = false;
  const auto* values = static_cast<const uint32_t*>(states->data);
  // A wl_array counts its size in bytes: 8 bytes are two states.
  for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i) {
    if (values[i] == XDG_TOPLEVEL_STATE_ACTIVATED) client->pendingActivated = true;
  }
}

const xdg_toplevel_listener kToplevelListener = {
    &OnToplevelConfigure,
    [](void*, xdg_toplevel*) {},
    [](void*, xdg_toplevel*, int32_t, int32_t) {},
    [](void*, xdg_toplevel*, wl_array*) {},
};

// The acknowledgement must come before the commit that answers the configure. The first configure
// is also the earliest moment xdg-shell allows a buffer to be attached, so the window gets its
// content here and not in main.
void OnSurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial) {
  auto* client = static_cast<Client*>(data);
  xdg_surface_ack_configure(surface, serial);
  if (!client->ready) {
    wl_buffer* buffer = WhiteBuffer(client->shm, 200, 100);
    wl_surface_attach(client->surface, buffer, 0, 0);
    client->ready = true;
    wl_surface_commit(client->surface);
    Print("ready");
  } else {
    wl_surface_commit(client->surface);
  }
  // Compared with the last printed state, so a configure that changes something else prints
  // nothing. Coming after the block above, the first "activated" always follows "ready".
  if (client->pendingActivated != client->activated) {
    client->activated = client->pendingActivated;
    Print(client->activated ? "activated" : "deactivated");
  }
}

const xdg_surface_listener kSurfaceListener = {&OnSurfaceConfigure};

// Runs for each global the compositor announces and binds those the client needs. Globals come in
// no promised order, so nothing here relies on another having been bound.
void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) {
  auto* client = static_cast<Client*>(data);
  std::string which = interface;
  if (which == wl_compositor_interface.name) {
    client->compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  } else if (which == wl_shm_interface.name) {
    client->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (which == wl_seat_interface.name && client->seat == nullptr) {
    // Binds the lower of the offered version and 5: an offer of 9 gives 5, an offer of 3 gives 3.
    // Asking for more than is offered is a protocol error. Only the first seat is used.
    client->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, version < 5 ? version : 5));
    wl_seat_add_listener(client->seat, &kSeatListener, client);
  } else if (which == xdg_wm_base_interface.name) {
    client->wmBase = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    xdg_wm_base_add_listener(client->wmBase, &kWmBaseListener, client);
  }
}

const wl_registry_listener kRegistryListener = {&OnGlobal,
                                                [](void*, wl_registry*, uint32_t) {}};

}  // namespace

int main(int argc, char** argv) {
  std::string title;
  bool times = false;
  std::string appId = "kelvane-wayland-test-client";
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // An option that lacks its value, such as a final "--title", fails this test and ends as an
    // unknown argument with exit code 2.
    if (arg == "--title" && i + 1 < argc) {
      title = argv[++i];
    } else if (arg == "--app-id" && i + 1 < argc) {
      appId = argv[++i];
    } else if (arg == "--times") {
      times = true;
    } else {
      std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
      return 2;
    }
  }
  // With nullptr the library takes the display from WAYLAND_DISPLAY, which StartTestClient sets to
  // the socket's path.
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "cannot connect to the Wayland display\n");
    return 1;
  }
  Client client;
  client.times = times;
  client.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &client);
  // Returns once the compositor has answered everything sent so far, so the globals it offers have
  // passed through OnGlobal. A missing seat is not an error below: the window still works, without
  // key lines.
  wl_display_roundtrip(display);
  if (client.compositor == nullptr || client.shm == nullptr || client.wmBase == nullptr) {
    std::fprintf(stderr, "the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
    return 1;
  }
  client.surface = wl_compositor_create_surface(client.compositor);
  client.xdgSurface = xdg_wm_base_get_xdg_surface(client.wmBase, client.surface);
  xdg_surface_add_listener(client.xdgSurface, &kSurfaceListener, &client);
  client.toplevel = xdg_surface_get_toplevel(client.xdgSurface);
  xdg_toplevel_add_listener(client.toplevel, &kToplevelListener, &client);
  xdg_toplevel_set_title(client.toplevel, title.c_str());
  xdg_toplevel_set_app_id(client.toplevel, appId.c_str());
  // This commit has no buffer: it asks for the first configure, which OnSurfaceConfigure answers
  // with the content. The listeners and the title are set before it.
  wl_surface_commit(client.surface);

  pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  // wl_display_prepare_read fails while events are still queued, so those are dispatched first;
  // otherwise poll could sleep on events already read. Requests made by the callbacks are flushed
  // before sleeping. Each successful prepare must be matched by one read or one cancel, as the
  // branches below do.
  for (;;) {
    while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
    wl_display_flush(display);
    if (poll(fds, 2, -1) < 0) {
      wl_display_cancel_read(display);
      break;
    }
    if (fds[0].revents & POLLIN) {
      if (wl_display_read_events(display) < 0) break;
    } else {
      wl_display_cancel_read(display);
    }
    if (wl_display_dispatch_pending(display) < 0) break;
    // Checked after dispatching, so events that came in before the compositor hung up are still
    // printed.
    if (fds[0].revents & (POLLHUP | POLLERR)) break;
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[64];
      // Input bytes are discarded; only end of file (0) or an error ends the loop. The test closes
      // its end of the pipe to stop the client.
      if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
    }
  }
  wl_display_disconnect(display);
  return 0;
}
