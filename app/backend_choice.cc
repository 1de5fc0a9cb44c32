// Choosing the backends.
#include "backend_choice.h"

namespace kelvane {

// Turns the gathered facts into a backend pair plus the text that explains it, with no probing of
// its own. Wayland is taken for windows and keys together or not at all, and X11 is the fallback,
// with advice built up in pieces. The uinput request is applied last, so it replaces the keys from
// either path and leaves the windows alone.
BackendChoice ChooseBackends(const BackendFacts& facts) {
  BackendChoice choice;
  const bool wayland = !facts.waylandDisplay.empty();
  const bool waylandServes = wayland && facts.offer.reachable && facts.offer.toplevels &&
                             facts.offer.virtualKeyboard;
  std::string windowsText, keysText;
  if (waylandServes) {
    choice.windows = WindowBackend::kWayland;
    choice.keys = KeyBackend::kWayland;
    windowsText = "Wayland foreign-toplevel management on " + facts.waylandDisplay;
    keysText = "Wayland virtual keyboard";
  } else {
    // The enums already default to kX11, so this branch sets only text.
    windowsText = facts.x11Display.empty() ? "X11, but DISPLAY is not set (no window is found)"
                                           : "X11 on " + facts.x11Display;
    keysText = facts.x11Display.empty() ? "X11, but DISPLAY is not set (nothing is typed)"
                                        : "X11 XTest";
    if (wayland && !facts.offer.reachable) {
      choice.advice = "the Wayland compositor " + facts.waylandDisplay +
                      " cannot be reached (" + facts.offer.error + ")";
    } else if (wayland) {
      // At least one offer is missing here, so the phrase is never blank: without toplevels and
      // keyboard it reads "no foreign-toplevel management and no virtual keyboard".
      choice.advice = "the Wayland compositor offers no " +
                      std::string(!facts.offer.toplevels ? "foreign-toplevel management" : "") +
                      (!facts.offer.toplevels && !facts.offer.virtualKeyboard ? " and no " : "") +
                      (!facts.offer.virtualKeyboard ? "virtual keyboard" : "") +
                      " (GNOME and KDE offer neither; sway, labwc, wayfire and Raspberry Pi "
                      "OS do)";
    } else if (facts.x11Display.empty()) {
      choice.advice = "neither WAYLAND_DISPLAY nor DISPLAY is set";
    }
    // Advice is still empty only with WAYLAND_DISPLAY unset and DISPLAY set, a plain X11 session
    // that needs no hint.
    if (!choice.advice.empty()) {
      choice.advice += facts.x11Display.empty()
                           ? "; run Kelvane inside the desktop session"
                           : "; X11 reaches only X11 programs (through Xwayland)";
      if (!facts.keysThroughUinput) {
        choice.advice += ", and --keys uinput types into any program that has the focus";
      }
    }
  }
  if (facts.keysThroughUinput) {
    choice.keys = KeyBackend::kUinput;
    keysText = "the kernel's uinput keyboard";
  }
  choice.summary = "window system: " + windowsText + "; keys: " + keysText;
  return choice;
}

}  // namespace kelvane
