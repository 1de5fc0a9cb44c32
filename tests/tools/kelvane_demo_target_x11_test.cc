// The real kelvane-demo-target on a private X server, with and without a window manager:
// it must come up with its title, take the keyboard focus, and list the keys typed into it
// through the XTest extension, as Kelvane's keystroke injector would type them.
// GoogleTest comes before Xlib, whose macros (None, Bool...) would clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "tool_process.h"

namespace kelvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Stream = ToolProcess::Stream;

bool Executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// A private Xvfb on a display number the server picks itself (-displayfd), optionally with
// openbox on it.
class PrivateDisplay {
 public:
  ~PrivateDisplay() {
    if (display_) XCloseDisplay(display_);
  }
  // An empty result means the server came up; otherwise why it did not.
  std::string Start(bool windowManager) {
    if (!Executable("/usr/bin/Xvfb")) return "Xvfb is not installed";
    server_ = std::make_unique<ToolProcess>();
    if (!server_->Start({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "800x600x24",
                         "-nolisten", "tcp"})) {
      return "Xvfb could not be started";
    }
    // It writes its display number once it accepts connections; bounded, it may be a slow
    // machine.
    std::optional<std::string> number = server_->ReadLine(ToolProcess::Stream::kOut, 10s);
    if (!number || number->empty()) return "Xvfb did not say its display number";
    name_ = ":" + *number;
    display_ = XOpenDisplay(name_.c_str());
    if (!display_) return "Xvfb did not start";
    int event, error, major, minor;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
      return "the X server has no XTest";
    }
    if (windowManager) {
      if (!Executable("/usr/bin/openbox")) return "openbox is not installed";
      manager_ = std::make_unique<ToolProcess>();
      if (!manager_->Start({"/usr/bin/openbox"}, {"DISPLAY=" + name_})) return "openbox failed";
      // openbox is ready when it owns the window-manager selection of screen 0.
      Atom selection = XInternAtom(display_, "WM_S0", False);
      for (Clock::time_point end = Clock::now() + 10s;
           XGetSelectionOwner(display_, selection) == None;) {
        if (Clock::now() > end) return "openbox did not take the screen";
        std::this_thread::sleep_for(20ms);
      }
    }
    return {};
  }

  Display* X() const { return display_; }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  std::unique_ptr<ToolProcess> server_;
  std::unique_ptr<ToolProcess> manager_;
  Display* display_ = nullptr;
};

std::string WindowTitle(Display* display, Window window) {
  Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), count);
  }
  if (data) XFree(data);
  return title;
}

// The window with this title anywhere under `top`, or None.
Window FindByTitle(Display* display, Window top, const std::string& title) {
  if (WindowTitle(display, top) == title) return top;
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  Window found = None;
  if (XQueryTree(display, top, &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count && found == None; ++i) {
      found = FindByTitle(display, children[i], title);
    }
  }
  if (children) XFree(children);
  return found;
}

// Whether the focus is on `window` or one of its descendants.
bool HasFocus(Display* display, Window window) {
  Window focus;
  int revert;
  XGetInputFocus(display, &focus, &revert);
  while (focus != None && focus != PointerRoot) {
    if (focus == window) return true;
    Window root, parent, *children = nullptr;
    unsigned int count;
    if (!XQueryTree(display, focus, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    if (parent == root) return false;
    focus = parent;
  }
  return false;
}

void Type(Display* display, std::initializer_list<KeySym> held, KeySym key) {
  for (KeySym modifier : held) XTestFakeKeyEvent(display, XKeysymToKeycode(display, modifier), True, 0);
  XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, 0);
  XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), False, 0);
  for (KeySym modifier : held) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, modifier), False, 0);
  }
  XSync(display, False);
}

class DemoTargetTest : public testing::TestWithParam<bool> {
 protected:
  // Starts the demo target and waits until its window has the focus.
  Window StartTarget(const std::vector<std::string>& args, const std::string& title) {
    std::string why = x.Start(GetParam());
    if (!why.empty()) {
      skipped = why;
      return None;
    }
    std::vector<std::string> argv{KELVANE_DEMO_TARGET_PATH, "--echo"};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_TRUE(target.Start(argv, {"DISPLAY=" + x.Name(), "QT_QPA_PLATFORM=xcb"}));
    Window window = None;
    for (Clock::time_point end = Clock::now() + 15s; Clock::now() < end;) {
      if (window == None) window = FindByTitle(x.X(), DefaultRootWindow(x.X()), title);
      if (window != None && HasFocus(x.X(), window)) return window;
      std::this_thread::sleep_for(20ms);
    }
    ADD_FAILURE() << (window == None ? "no window titled " + title : "the window has no focus");
    return None;
  }

  PrivateDisplay x;
  ToolProcess target;
  std::string skipped;
};

TEST_P(DemoTargetTest, TakesTheFocusAndListsTheKeysItReceives) {
  Window window = StartTarget({}, "Kelvane Demo Target");
  if (!skipped.empty()) GTEST_SKIP() << skipped;
  ASSERT_NE(window, None);
  Type(x.X(), {}, XK_a);
  Type(x.X(), {XK_Shift_L}, XK_b);
  Type(x.X(), {XK_Control_L}, XK_a);
  Type(x.X(), {}, XK_Tab);  // not taken by the focus chain
  Type(x.X(), {}, XK_F5);
  Type(x.X(), {}, XK_Return);
  std::vector<std::string> expected{"Key: A  Text: a", "Key: Shift",  "Key: Shift+B  Text: B",
                                    "Key: Ctrl",       "Key: Ctrl+A", "Key: Tab",
                                    "Key: F5",         "Key: Return"};
  for (const std::string& line : expected) {
    EXPECT_EQ(target.ReadLine(Stream::kOut, 10s).value_or("(nothing)"), line);
  }
}

TEST_P(DemoTargetTest, TitleCanBeSet) {
  Window window = StartTarget({"--title", "Front End 2"}, "Front End 2");
  if (!skipped.empty()) GTEST_SKIP() << skipped;
  ASSERT_NE(window, None);
  Type(x.X(), {}, XK_z);
  EXPECT_EQ(target.ReadLine(Stream::kOut, 10s).value_or("(nothing)"), "Key: Z  Text: z");
}

INSTANTIATE_TEST_SUITE_P(WindowManager, DemoTargetTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Openbox" : "NoWindowManager";
                         });

}  // namespace
}  // namespace kelvane
