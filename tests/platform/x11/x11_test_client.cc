// A small X client for the window-system and key tests: it opens one top-level window with
// the given title (optionally after a delay), prints "ready 0x<id>" once the window is
// mapped, then one line "key <keysym name> <modifiers>" per key press it receives, where
// the modifiers are S (Shift), C (Control), A (Mod1) or "-". It ends when its standard
// input closes, so it never outlives the test that started it.
//
//   kelvane_x11_test_client --title TEXT [--delay-ms N] [--latin1-wm-name-only]
//                           [--class INSTANCE]   (WM_CLASS INSTANCE, "KelvaneTest")
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void SetTitle(Display* display, Window window, const std::string& title, bool latin1Only) {
  if (!latin1Only) {
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, window, netName, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
  }
  XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()),
                  static_cast<int>(title.size()));
}

std::string Modifiers(unsigned state) {
  std::string out;
  if (state & ShiftMask) out += 'S';
  if (state & ControlMask) out += 'C';
  if (state & Mod1Mask) out += 'A';
  return out.empty() ? "-" : out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string title;
  int delayMs = 0;
  bool latin1Only = false;
  std::string instance;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--title" && i + 1 < argc) {
      title = argv[++i];
    } else if (arg == "--delay-ms" && i + 1 < argc) {
      delayMs = std::atoi(argv[++i]);
    } else if (arg == "--class" && i + 1 < argc) {
      instance = argv[++i];
    } else if (arg == "--latin1-wm-name-only") {
      latin1Only = true;
    } else {
      std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
      return 2;
    }
  }
  if (delayMs > 0) usleep(static_cast<useconds_t>(delayMs) * 1000);

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "cannot open display\n");
    return 1;
  }
  int screen = DefaultScreen(display);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 10, 10, 200, 100,
                                      1, BlackPixel(display, screen),
                                      WhitePixel(display, screen));
  SetTitle(display, window, title, latin1Only);
  if (!instance.empty()) {
    XClassHint hint;
    hint.res_name = instance.data();
    hint.res_class = const_cast<char*>("KelvaneTest");
    XSetClassHint(display, window, &hint);
  }
  XSelectInput(display, window, KeyPressMask | StructureNotifyMask);
  XMapWindow(display, window);

  bool ready = false;
  pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && event.xmap.window == window && !ready) {
        ready = true;
        std::printf("ready 0x%lx\n", window);
        std::fflush(stdout);
      } else if (event.type == KeyPress) {
        char text[32];
        KeySym keysym = NoSymbol;
        XLookupString(&event.xkey, text, sizeof text, &keysym, nullptr);
        const char* name = XKeysymToString(keysym);
        std::printf("key %s %s\n", name != nullptr ? name : "NoSymbol",
                    Modifiers(event.xkey.state).c_str());
        std::fflush(stdout);
      } else if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
      }
    }
    if (poll(fds, 2, -1) < 0) break;
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[64];
      if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
    }
    if (fds[0].revents & (POLLHUP | POLLERR)) break;
  }
  XCloseDisplay(display);
  return 0;
}
