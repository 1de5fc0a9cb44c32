// The foreign-toplevel list. The compositor announces each window with a new handle object,
// then sends its title, app id and state, each batch ended by "done"; only a finished batch
// counts, so a window is never seen half-described.
#include "platform/wayland/wlr_toplevel_source.h"

#include <wayland-client.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/wayland/wayland_connection.h"
#include "platform/wayland/wayland_errors.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace kelvane {

// The protocol's callbacks, with access to the source's entries.
struct WlrToplevelListeners {
  // The data pointer is the entry that NewToplevel registered. The map holds entries by
  // unique_ptr, so their addresses stay the same while other windows come and go.
  static WlrToplevelSource::Entry* EntryOf(void* data) {
    return static_cast<WlrToplevelSource::Entry*>(data);
  }

  static void Title(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
    EntryOf(data)->pending.title = title;
  }
  static void AppId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
    EntryOf(data)->pending.appId = appId;
  }
  static void OutputEnter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
  static void OutputLeave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
  static void State(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
    WlrToplevelSource::Entry* entry = EntryOf(data);
    // Each state event carries the full set of states, so both flags are cleared first. A window
    // that loses the focus is sent an array without the activated value, and nothing else would
    // reset the flag.
    entry->pending.activated = false;
    entry->pending.minimized = false;
    const auto* values = static_cast<const uint32_t*>(states->data);
    // The array's size is in bytes: 8 bytes hold two states. Values other than the two tested,
    // such as maximized, are passed over.
    for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i) {
      if (values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) {
        entry->pending.activated = true;
      } else if (values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED) {
        entry->pending.minimized = true;
      }
    }
  }
  static void Done(void* data, zwlr_foreign_toplevel_handle_v1*) {
    WlrToplevelSource::Entry* entry = EntryOf(data);
    // Pending is copied and not cleared, because a later batch carries only what changed. After a
    // batch with just a new title, the app id, the flags and the handle number are still those of
    // before.
    entry->current = entry->pending;
    entry->complete = true;
    entry->owner->Publish();
  }
  static void Closed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
    WlrToplevelSource::Entry* entry = EntryOf(data);
    // The owner is read out first because the erase below frees the entry, and Publish must still
    // run afterwards to take the window off the published list.
    WlrToplevelSource* source = entry->owner;
    zwlr_foreign_toplevel_handle_v1_destroy(handle);
    source->entries_.erase(entry->current.handle);  // frees the entry
    source->Publish();
  }
  static void Parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

  static constexpr zwlr_foreign_toplevel_handle_v1_listener kHandle = {
      &Title, &AppId, &OutputEnter, &OutputLeave, &State, &Done, &Closed, &Parent};

  static void NewToplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                          zwlr_foreign_toplevel_handle_v1* handle) {
    auto* source = static_cast<WlrToplevelSource*>(data);
    auto entry = std::make_unique<WlrToplevelSource::Entry>();
    entry->owner = source;
    entry->handle = handle;
    // DropAll leaves this counter alone, so after a new connection the windows get new numbers and
    // an old handle does not come to mean another window.
    entry->pending.handle = source->nextHandle_++;
    // Set here as well, since Closed looks the entry up by current.handle and may arrive before
    // the first "done" has copied pending.
    entry->current.handle = entry->pending.handle;
    // The listener is attached inside the callback, before the handle's own events are dispatched;
    // without it the first title, app id and state would be lost. The raw pointer stays valid when
    // the unique_ptr moves into the map.
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kHandle, entry.get());
    WindowHandle key = entry->pending.handle;
    source->entries_[key] = std::move(entry);
  }
  static void Finished(void* data, zwlr_foreign_toplevel_manager_v1* manager) {
    // The compositor stopped the list (it is going away): the next call binds again.
    auto* source = static_cast<WlrToplevelSource*>(data);
    zwlr_foreign_toplevel_manager_v1_destroy(manager);
    source->manager_ = nullptr;
    // The window handles go with the list. A new binding announces the windows again under new
    // numbers, so handles that callers still hold are then treated as gone.
    source->DropAll();
  }

  static constexpr zwlr_foreign_toplevel_manager_v1_listener kManager = {&NewToplevel,
                                                                         &Finished};
};

WlrToplevelSource::WlrToplevelSource(std::string displayName)
    : connection_(std::make_unique<WaylandConnection>(std::move(displayName))) {
  // Proxies must not outlive their display connection, so the hook destroys the window handles and
  // then the manager. The null manager_ makes Ready bind again on the next connection.
  connection_->SetCloseHook([this] {
    DropAll();
    if (manager_ != nullptr) zwlr_foreign_toplevel_manager_v1_destroy(manager_);
    manager_ = nullptr;
  });
}

WlrToplevelSource::~WlrToplevelSource() {
  connection_.reset();  // runs the close hook while the entries still exist
}

void WlrToplevelSource::DropAll() {
  // Destroying a handle object only ends this client's use of it; the window itself stays open.
  for (auto& [window, entry] : entries_) zwlr_foreign_toplevel_handle_v1_destroy(entry->handle);
  entries_.clear();
  windows_.clear();
}

// Rebuilds the list from nothing, which invalidates pointers into the old one. Of three entries
// with one still waiting for its first "done", two are published.
void WlrToplevelSource::Publish() {
  windows_.clear();
  for (const auto& [window, entry] : entries_) {
    if (entry->complete) windows_.push_back(entry->current);
  }
}

CallResult<bool> WlrToplevelSource::Lost() const {
  return CallResult<bool>::Fail(kWaylandErrorConnectionLost,
                                "Connection to Wayland display " + connection_->Name() + " lost");
}

CallResult<bool> WlrToplevelSource::Ready() {
  // The connection is checked before manager_, because closing it runs the hook that clears
  // manager_; the test below then cannot accept a manager of an earlier connection.
  if (connection_->Get() == nullptr) {
    return CallResult<bool>::Fail(connection_->LastFailureNumber(),
                                  connection_->LastFailureText());
  }
  if (manager_ != nullptr) return CallResult<bool>::Ok(true);
  const WaylandGlobal* global = connection_->FindGlobal(zwlr_foreign_toplevel_manager_v1_interface.name);
  if (global == nullptr) {
    return CallResult<bool>::Fail(kWaylandErrorNoProtocol,
                                  "The Wayland compositor at " + connection_->Name() +
                                      " offers no foreign-toplevel management");
  }
  // kHandle has a slot for the parent event, which came with version 3. Asking for a higher
  // version requires a slot for every event it adds, since libwayland aborts on an event whose
  // listener function is null.
  manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(
      connection_->Bind(*global, &zwlr_foreign_toplevel_manager_v1_interface, 3));
  // Must precede the round trip: toplevel events dispatched while the manager has no listener
  // would be dropped, and those windows would stay unknown.
  zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &WlrToplevelListeners::kManager, this);
  // The compositor describes every existing window at once; the round trip collects them.
  if (!connection_->Roundtrip()) return Lost();
  return CallResult<bool>::Ok(true);
}

CallResult<bool> WlrToplevelSource::Refresh() {
  CallResult<bool> ready = Ready();
  if (ready.failed) return ready;
  // The compositor answers requests in order, so once the round trip returns, the events it had
  // sent before its reply have been handled and the published list includes them.
  if (!connection_->Roundtrip()) return Lost();
  return CallResult<bool>::Ok(true);
}

// Also finds a window whose first batch is unfinished. Activate and SetMinimized turn a null
// result into a successful false: a window that is gone is an answer, not an error.
zwlr_foreign_toplevel_handle_v1* WlrToplevelSource::HandleOf(WindowHandle window) const {
  auto it = entries_.find(window);
  return it == entries_.end() ? nullptr : it->second->handle;
}

CallResult<bool> WlrToplevelSource::Activate(WindowHandle window) {
  CallResult<bool> ready = Ready();
  if (ready.failed) return ready;
  zwlr_foreign_toplevel_handle_v1* handle = HandleOf(window);
  if (handle == nullptr) return CallResult<bool>::Ok(false);
  if (connection_->Seat() == nullptr) {
    return CallResult<bool>::Fail(kWaylandErrorNoProtocol,
                                  "The Wayland compositor at " + connection_->Name() +
                                      " has no seat");
  }
  zwlr_foreign_toplevel_handle_v1_activate(handle, connection_->Seat());
  // Flush sends the request without waiting for a reply, so true means asked, not activated. The
  // outcome arrives later as a state event, which WaylandWindowSystem waits for.
  if (!connection_->Flush()) return Lost();
  return CallResult<bool>::Ok(true);
}

CallResult<bool> WlrToplevelSource::SetMinimized(WindowHandle window, bool minimized) {
  CallResult<bool> ready = Ready();
  if (ready.failed) return ready;
  zwlr_foreign_toplevel_handle_v1* handle = HandleOf(window);
  if (handle == nullptr) return CallResult<bool>::Ok(false);
  if (minimized) {
    zwlr_foreign_toplevel_handle_v1_set_minimized(handle);
  } else {
    zwlr_foreign_toplevel_handle_v1_unset_minimized(handle);
  }
  if (!connection_->Flush()) return Lost();
  return CallResult<bool>::Ok(true);
}

void WlrToplevelSource::Wait(int maxMs) {
  if (Ready().failed) {
    // Sleeping for the full time keeps a caller that waits in a loop, such as WaitFor, from
    // spinning while there is no compositor. A negative time counts as 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(maxMs > 0 ? maxMs : 0));
    return;
  }
  connection_->Dispatch(maxMs);
}

}  // namespace kelvane
