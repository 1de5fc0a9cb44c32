// The list of top-level windows through wlroots' foreign-toplevel management protocol
// (zwlr_foreign_toplevel_manager_v1), which sway, labwc, wayfire and Raspberry Pi OS's
// compositor offer.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/wayland/toplevel_source.h"

struct zwlr_foreign_toplevel_handle_v1;
struct zwlr_foreign_toplevel_manager_v1;

namespace kelvane {

class WaylandConnection;

class WlrToplevelSource : public ToplevelSource {
 public:
  // `displayName` as for WaylandConnection. Nothing connects until the first call.
  explicit WlrToplevelSource(std::string displayName);
  ~WlrToplevelSource() override;

  CallResult<bool> Refresh() override;
  const std::vector<Toplevel>& Windows() const override { return windows_; }
  CallResult<bool> Activate(WindowHandle window) override;
  CallResult<bool> SetMinimized(WindowHandle window, bool minimized) override;
  void Wait(int maxMs) override;

  // One window as the protocol reports it; its pending state becomes current at "done".
  struct Entry {
    WlrToplevelSource* owner = nullptr;
    zwlr_foreign_toplevel_handle_v1* handle = nullptr;
    Toplevel pending;
    Toplevel current;
    bool complete = false;  // a first "done" arrived
  };

 private:
  // Connects and binds the manager when needed; a failed result when that cannot be done.
  CallResult<bool> Ready();
  CallResult<bool> Lost() const;
  void Publish();
  void DropAll();
  zwlr_foreign_toplevel_handle_v1* HandleOf(WindowHandle window) const;

  std::unique_ptr<WaylandConnection> connection_;
  zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
  std::map<WindowHandle, std::unique_ptr<Entry>> entries_;
  std::vector<Toplevel> windows_;
  WindowHandle nextHandle_ = 1;

  friend struct WlrToplevelListeners;
};

}  // namespace kelvane
