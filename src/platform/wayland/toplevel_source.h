// The compositor's list of top-level windows and the requests that change them: the narrow
// seam under the Wayland window system, with the foreign-toplevel protocol behind it in the
// program and a fake in the tests (for what a compositor may not do, such as minimising).
#pragma once
#include <string>
#include <vector>

#include "platform/call_result.h"
#include "platform/window_system.h"

namespace kelvane {

// One top-level window as last reported, in the state of its latest complete update.
struct Toplevel {
  WindowHandle handle = 0;  // given by the source, never reused while it lives
  std::string title;        // UTF-8
  std::string appId;
  bool activated = false;
  bool minimized = false;
};

class ToplevelSource {
 public:
  virtual ~ToplevelSource() = default;

  // Brings the list up to date with everything the compositor has sent. Fails (with a
  // kWaylandError number) when the compositor cannot be reached or lacks the protocol.
  virtual CallResult<bool> Refresh() = 0;
  // The windows as of the last Refresh or Wait, in the order they appeared.
  virtual const std::vector<Toplevel>& Windows() const = 0;
  // Asks the compositor to activate the window (focus it on the seat). The answer comes as
  // a state change. Fails as Refresh does.
  virtual CallResult<bool> Activate(WindowHandle window) = 0;
  // Asks the compositor to minimise (true) or restore (false) the window.
  virtual CallResult<bool> SetMinimized(WindowHandle window, bool minimized) = 0;
  // Waits up to maxMs for news from the compositor and applies it; returns as soon as some
  // arrived. Without a connection it simply waits, so a retry loop never spins.
  virtual void Wait(int maxMs) = 0;
};

}  // namespace kelvane
