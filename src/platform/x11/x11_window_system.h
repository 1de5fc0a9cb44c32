// The window system on X11: top-level windows found by title or class, the active window read and
// changed through the window manager's EWMH hints where one runs, and directly through the
// input focus where none does. Handles are client window ids (XIDs fit in 29 bits).
#pragma once
#include <memory>
#include <string>

#include "platform/window_system.h"
#include "platform/x11/x11_errors.h"

struct _XDisplay;  // Xlib's Display, without Xlib's macros

namespace kelvane {

class X11Connection;

class X11WindowSystem : public WindowSystem {
 public:
  // `displayName` empty means the environment's DISPLAY. Nothing connects until the first
  // call; a call that finds no server fails with kX11ErrorNoDisplay, one during which the
  // connection breaks with kX11ErrorConnectionLost, and the next call connects again.
  explicit X11WindowSystem(std::string displayName);
  ~X11WindowSystem() override;

  // Title: _NET_WM_NAME (UTF-8), else WM_NAME. The wanted title is 8-bit text read as
  // UTF-8, else Latin-1, and compared exactly. Searched: the children of the root and,
  // beneath window-manager frames, the client windows (those with WM_STATE).
  CallResult<WindowHandle> FindWindowByTitle(const std::string& title) override;
  // The same search, by either part of WM_CLASS (instance or class name), and the title
  // too when one is given.
  CallResult<WindowHandle> FindWindowOfClass(const std::string& windowClass,
                                             const std::string& title) override;
  // True while the server still knows the window id (the client has not destroyed it).
  CallResult<bool> WindowExists(WindowHandle window) override;
  // The window in front (ForegroundWindow) is left alone. Any other is activated (Activate)
  // and then mapped and raised: mapping is how a client asks the window manager to restore
  // a minimised window, and it shows a normal one. True when the window is active; false for
  // a window that no longer exists. Input is per client on X11, so no input is joined.
  CallResult<bool> BringToFront(WindowHandle window) override;
  // Waits on the connection for a change of the root's children (or other events), up to
  // maxMs; without a connection it simply waits maxMs, so a caller's retry loop never spins.
  void WaitForWindowChange(int maxMs) override;

  // _NET_ACTIVE_WINDOW where the window manager supports it, else the input focus resolved
  // to its top-level client; 0 for none.
  CallResult<WindowHandle> ForegroundWindow();
  // True when WM_STATE says IconicState.
  CallResult<bool> IsMinimised(WindowHandle window);

  // How long an activation waits for a window manager to carry it out.
  static constexpr int kActivationWaitMs = 200;

 private:
  // Asks the window manager (_NET_ACTIVE_WINDOW message), or raises and focuses the window
  // itself; true when the window is then the foreground window, checked for up to
  // kActivationWaitMs. A window that no longer exists gives false.
  CallResult<bool> Activate(WindowHandle window);
  // Maps and raises the window; true when the requests were accepted, false for a window
  // that no longer exists.
  CallResult<bool> MapRaised(WindowHandle window);
  // A window whose class is *windowClass and whose title is *title, each only when given.
  CallResult<WindowHandle> FindMatching(const std::string* windowClass, const std::string* title);
  // Reads the events the server has sent, noting the end of the watched window.
  void DrainEvents(_XDisplay* display);
  // Takes the watched window's DestroyNotify out of the events read so far, if it came.
  void NoteWatchedDestroyed(_XDisplay* display);

  // Kept out of this header so that users do not meet Xlib's macros.
  std::unique_ptr<X11Connection> connection_;
  // The last window found, whose destruction is watched: a client that connects after its
  // owner has gone may be given the same ids, so a window of the same id is not always the
  // same window.
  unsigned long watched_ = 0;
  bool watchedDestroyed_ = false;
};

}  // namespace kelvane
