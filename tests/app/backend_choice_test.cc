// Which backends serve which desktop, and what standard error tells the user.
#include "backend_choice.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

// An offer from a compositor that answered: reachable is true even when both flags are false, as
// in the GNOME row, whose advice differs from that for a compositor that cannot be reached.
WaylandOffer Offer(bool toplevels, bool keyboard) {
  WaylandOffer offer;
  offer.reachable = true;
  offer.toplevels = toplevels;
  offer.virtualKeyboard = keyboard;
  return offer;
}

TEST(BackendChoiceTest, Desktops) {
  struct Case {
    const char* desktop;
    // Filled in this order below: the Wayland display's name, the X display's name, the
    // compositor's offer, and whether uinput is chosen for the keys; an empty name stands for an
    // unset variable.
    BackendFacts facts;
    WindowBackend windows;
    KeyBackend keys;
    const char* summary;
    const char* adviceHas;  // "" for no advice
  };
  // Only the error is set here; the advice has to quote it in parentheses.
  WaylandOffer unreachable;
  unreachable.error = "Cannot connect to Wayland display wayland-1";
  // A compositor offering windows but no keyboard gets X11 for both, not a mix, while choosing
  // uinput replaces just the key backend: in the second row the windows stay on Wayland.
  const Case cases[] = {
      {"sway", {"wayland-1", ":0", Offer(true, true), false}, WindowBackend::kWayland,
       KeyBackend::kWayland,
       "window system: Wayland foreign-toplevel management on wayland-1; keys: Wayland "
       "virtual keyboard",
       ""},
      {"sway, keys through uinput", {"wayland-1", "", Offer(true, true), true},
       WindowBackend::kWayland, KeyBackend::kUinput,
       "window system: Wayland foreign-toplevel management on wayland-1; keys: the kernel's "
       "uinput keyboard",
       ""},
      {"GNOME on Wayland", {"wayland-0", ":0", Offer(false, false), false}, WindowBackend::kX11,
       KeyBackend::kX11, "window system: X11 on :0; keys: X11 XTest",
       "offers no foreign-toplevel management and no virtual keyboard (GNOME and KDE offer "
       "neither"},
      {"a compositor with windows but no keyboard", {"wayland-0", ":0", Offer(true, false), false},
       WindowBackend::kX11, KeyBackend::kX11, "window system: X11 on :0; keys: X11 XTest",
       "offers no virtual keyboard (GNOME"},
      {"a compositor gone", {"wayland-1", "", unreachable, false}, WindowBackend::kX11,
       KeyBackend::kX11,
       "window system: X11, but DISPLAY is not set (no window is found); keys: X11, but "
       "DISPLAY is not set (nothing is typed)",
       "cannot be reached (Cannot connect to Wayland display wayland-1); run Kelvane inside "
       "the desktop session, and --keys uinput"},
      {"X11", {"", ":0", {}, false}, WindowBackend::kX11, KeyBackend::kX11,
       "window system: X11 on :0; keys: X11 XTest", ""},
      {"the console with uinput", {"", "", {}, true}, WindowBackend::kX11, KeyBackend::kUinput,
       "window system: X11, but DISPLAY is not set (no window is found); keys: the kernel's "
       "uinput keyboard",
       "neither WAYLAND_DISPLAY nor DISPLAY is set; run Kelvane inside the desktop session"},
  };
  // The EXPECT checks let the remaining desktops run after a mismatch, and the streamed name tells
  // which row failed.
  for (const Case& c : cases) {
    BackendChoice choice = ChooseBackends(c.facts);
    EXPECT_EQ(choice.windows, c.windows) << c.desktop;
    EXPECT_EQ(choice.keys, c.keys) << c.desktop;
    EXPECT_EQ(choice.summary, c.summary) << c.desktop;
    // The empty marker needs its own branch: find("") returns 0 for every string, so the search
    // below would pass whatever the advice said.
    if (*c.adviceHas == '\0') {
      EXPECT_EQ(choice.advice, "") << c.desktop;
    } else {
      EXPECT_NE(choice.advice.find(c.adviceHas), std::string::npos)
          << c.desktop << ": " << choice.advice;
    }
  }
  // With uinput chosen, the advice does not suggest it again.
  EXPECT_EQ(ChooseBackends({"", "", {}, true}).advice.find("--keys uinput"), std::string::npos);
}

}  // namespace
}  // namespace kelvane
