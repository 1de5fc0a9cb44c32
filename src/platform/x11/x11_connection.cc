// The X connection and its error handling. Xlib's error handlers are process-wide, so ours
// are installed once and act only for displays opened here; errors of any other display in
// the process go to the handlers that were there before.
#include "platform/x11/x11_connection.h"

#include <cstdlib>
#include <map>
#include <mutex>

// Last: the library's own header for extension writers, for the resource id mask; its
// macros must not meet the standard headers above.
#include <X11/Xlibint.h>

namespace kelvane {
namespace {

struct DisplayState {
  bool broken = false;
  bool trapping = false;
  int firstError = 0;
};

std::mutex registryMutex;
std::map<Display*, DisplayState>& Registry() {
  static std::map<Display*, DisplayState> registry;
  return registry;
}
XErrorHandler previousErrorHandler = nullptr;
XIOErrorHandler previousIoErrorHandler = nullptr;

int OnXError(Display* display, XErrorEvent* event) {
  {
    std::lock_guard<std::mutex> lock(registryMutex);
    auto it = Registry().find(display);
    if (it != Registry().end()) {
      // Untrapped errors on our displays are answers to requests whose outcome is checked
      // another way (a later query); they must not end the program.
      if (it->second.trapping && it->second.firstError == 0) {
        it->second.firstError = event->error_code;
      }
      return 0;
    }
  }
  return previousErrorHandler != nullptr ? previousErrorHandler(display, event) : 0;
}

void MarkBroken(Display* display) {
  std::lock_guard<std::mutex> lock(registryMutex);
  auto it = Registry().find(display);
  if (it != Registry().end()) it->second.broken = true;
}

bool IsOurs(Display* display) {
  std::lock_guard<std::mutex> lock(registryMutex);
  return Registry().count(display) != 0;
}

int OnXIoError(Display* display) {
  if (IsOurs(display)) {
    MarkBroken(display);
    return 0;  // the exit handler below then returns too, and Xlib carries on
  }
  return previousIoErrorHandler != nullptr ? previousIoErrorHandler(display) : 0;
}

void OnXIoErrorExit(Display* display, void*) { MarkBroken(display); }

void InstallHandlersOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    previousErrorHandler = XSetErrorHandler(OnXError);
    previousIoErrorHandler = XSetIOErrorHandler(OnXIoError);
  });
}

}  // namespace

X11Connection::X11Connection(std::string displayName) : displayName_(std::move(displayName)) {}

X11Connection::~X11Connection() { Close(); }

std::string X11Connection::Name() const {
  if (!displayName_.empty()) return displayName_;
  const char* env = std::getenv("DISPLAY");
  return env != nullptr && *env != '\0' ? std::string(env) : std::string("(no DISPLAY set)");
}

bool X11Connection::Broken() const {
  if (display_ == nullptr) return false;
  std::lock_guard<std::mutex> lock(registryMutex);
  auto it = Registry().find(display_);
  return it != Registry().end() && it->second.broken;
}

Display* X11Connection::Get() {
  if (display_ != nullptr && Broken()) Close();
  if (display_ != nullptr) return display_;

  InstallHandlersOnce();
  const char* name = displayName_.empty() ? nullptr : displayName_.c_str();
  Display* display = XOpenDisplay(name);
  if (display == nullptr) {
    failureNumber_ = kX11ErrorNoDisplay;
    failureText_ = "Cannot open display " + Name();
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(registryMutex);
    Registry()[display] = DisplayState{};
  }
  XSetIOErrorExitHandler(display, OnXIoErrorExit, nullptr);
  display_ = display;
  reconnected_ = true;
  failureNumber_ = 0;
  failureText_.clear();
  return display_;
}

bool X11Connection::TakeReconnected() {
  bool was = reconnected_;
  reconnected_ = false;
  return was;
}

void X11Connection::Close() {
  if (display_ == nullptr) return;
  if (Broken()) {
    failureNumber_ = kX11ErrorConnectionLost;
    failureText_ = "Connection to display " + Name() + " lost";
  }
  XCloseDisplay(display_);
  {
    std::lock_guard<std::mutex> lock(registryMutex);
    Registry().erase(display_);
  }
  display_ = nullptr;
}

void X11Connection::BeginTrap() {
  if (display_ == nullptr) return;
  XSync(display_, False);
  std::lock_guard<std::mutex> lock(registryMutex);
  auto it = Registry().find(display_);
  if (it != Registry().end()) {
    it->second.trapping = true;
    it->second.firstError = 0;
  }
}

int X11Connection::EndTrap() {
  if (display_ == nullptr) return 0;
  XSync(display_, False);
  std::lock_guard<std::mutex> lock(registryMutex);
  auto it = Registry().find(display_);
  if (it == Registry().end()) return 0;
  it->second.trapping = false;
  return it->second.firstError;
}

unsigned long X11Connection::ClientBits() const {
  return display_ != nullptr ? ~display_->resource_mask & 0x1FFFFFFFUL : 0;
}

Atom X11Connection::Intern(const char* name) {
  if (display_ == nullptr) return None;
  return XInternAtom(display_, name, False);
}

}  // namespace kelvane
