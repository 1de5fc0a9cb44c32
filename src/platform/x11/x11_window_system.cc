// The window system on X11. Every request that names a window runs inside an error trap,
// because a window may vanish between two requests; such a window simply stops counting.
#include "platform/x11/x11_window_system.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "base/text_decoding.h"
#include "platform/common/front_steps.h"
#include "platform/x11/x11_connection.h"

namespace kelvane {
namespace {

// Finds, checks and activates windows through synchronous requests on one X connection that opens
// on demand. The public methods that ask the server something get the display from Connect, put
// their requests between BeginTrap and EndTrap, and test Broken before they trust an answer,
// because a failed read looks just like an absent property. Searches walk the root's children from
// the top, go down from each to its client window, then compare class and title. The last window
// found stays in watched_, and its queued DestroyNotify sets watchedDestroyed_, which WindowExists
// consults.
constexpr long kIconicState = 3;         // WM_STATE value of a minimised window
constexpr long kSourcePager = 2;         // _NET_ACTIVE_WINDOW: asked for on the user's behalf
constexpr int kClientSearchDepth = 4;    // frames nest clients only a few levels deep

// One property as raw data; empty `type` (None) when it is absent or the window is gone.
struct Property {
  Atom type = None;
  int format = 0;
  std::vector<unsigned char> bytes;  // format 8
  std::vector<long> longs;           // format 32 (Xlib hands these out as longs)
};

// When the property exists with a type other than wantedType, the server returns the real type but
// no items. Callers therefore compare `type` or test for an empty vector, and must not take a type
// other than None as proof of data.
Property ReadProperty(Display* display, Window window, Atom name, Atom wantedType) {
  Property result;
  if (name == None) return result;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units: 1 << 16 of them are 262144 bytes, and a longer value comes
  // back cut to that size.
  int status = XGetWindowProperty(display, window, name, 0, 1 << 16, False, wantedType, &type,
                                  &format, &count, &remaining, &data);
  if (status != Success) return result;
  if (type != None && data != nullptr) {
    result.type = type;
    result.format = format;
    // Format 16 fills neither vector; only its type and format are recorded.
    if (format == 8) {
      result.bytes.assign(data, data + count);
    } else if (format == 32) {
      const long* values = reinterpret_cast<const long*>(data);
      result.longs.assign(values, values + count);
    }
  }
  if (data != nullptr) XFree(data);
  return result;
}

// XQueryTree lists children from bottom to top of the stacking order, so callers that want the
// front window first iterate in reverse. A window that has vanished gives an empty list, the same
// as one without children.
std::vector<Window> ChildrenOf(Display* display, Window window) {
  Window root = None, parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  std::vector<Window> result;
  if (XQueryTree(display, window, &root, &parent, &children, &count) != 0 &&
      children != nullptr) {
    result.assign(children, children + count);
  }
  if (children != nullptr) XFree(children);
  return result;
}

// Any type is accepted because the mere presence of WM_STATE marks a client window; its value is
// read in IsMinimised.
bool HasWmState(Display* display, Window window, Atom wmState) {
  return ReadProperty(display, window, wmState, AnyPropertyType).type != None;
}

// The bytes are unsigned, so each widens to the code point of the same number: 0xE9 becomes
// U+00E9. Signed chars would turn the upper half into huge values.
std::u32string Latin1ToCodePoints(const std::vector<unsigned char>& bytes) {
  return std::u32string(bytes.begin(), bytes.end());
}

// The length comes from the vector, so embedded NULs survive; HasClass needs them to tell the two
// names apart.
std::string BytesToString(const std::vector<unsigned char>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

Display* Connect(X11Connection& connection) {
  Display* display = connection.Get();
  // Event selections belong to a connection and end with it, so they are made again whenever a new
  // one has been opened.
  if (display != nullptr && connection.TakeReconnected()) {
    // Structure changes of the root wake WaitForWindowChange; property changes of the root
    // report a new _NET_ACTIVE_WINDOW while an activation is being confirmed.
    XSelectInput(display, DefaultRootWindow(display),
                 SubstructureNotifyMask | PropertyChangeMask);
    XFlush(display);
  }
  return display;
}

template <typename T>
CallResult<T> NoConnection(X11Connection& connection) {
  // Failure number 0 means that no failure to connect is on record, so the connection broke during
  // the call; otherwise the recorded number and text are passed on.
  if (connection.LastFailureNumber() == 0) {
    return CallResult<T>::Fail(kX11ErrorConnectionLost,
                               "Connection to display " + connection.Name() + " lost");
  }
  return CallResult<T>::Fail(connection.LastFailureNumber(), connection.LastFailureText());
}

bool Exists(Display* display, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) != 0;
}

// Must run inside a trap, since the check window named by the root may be gone. The hint counts
// only if that window names itself too: if the root says 0x400001, window 0x400001 must carry the
// same property with the value 0x400001.
bool WindowManagerSupports(X11Connection& connection, Display* display, const char* hint) {
  Window root = DefaultRootWindow(display);
  Atom check = connection.Intern("_NET_SUPPORTING_WM_CHECK");
  Property rootCheck = ReadProperty(display, root, check, XA_WINDOW);
  if (rootCheck.longs.empty()) return false;
  // The hint on the root outlives a window manager that died; its check window does not.
  Window wmWindow = static_cast<Window>(rootCheck.longs[0]);
  Property ownCheck = ReadProperty(display, wmWindow, check, XA_WINDOW);
  if (ownCheck.longs.empty() || static_cast<Window>(ownCheck.longs[0]) != wmWindow) {
    return false;
  }
  Atom wanted = connection.Intern(hint);
  Property supported =
      ReadProperty(display, root, connection.Intern("_NET_SUPPORTED"), XA_ATOM);
  return std::any_of(supported.longs.begin(), supported.longs.end(),
                     [&](long atom) { return static_cast<Atom>(atom) == wanted; });
}

// Depth-first search, topmost child first, that stops at the first window with WM_STATE. Callers
// start at depth 0, so with a limit of 4 the window itself and four levels beneath it are tested.
// None means no client was found, and callers then fall back to the top-level window.
Window ClientOf(X11Connection& connection, Display* display, Window window, int depth) {
  Atom wmState = connection.Intern("WM_STATE");
  if (HasWmState(display, window, wmState)) return window;
  if (depth >= kClientSearchDepth) return None;
  std::vector<Window> children = ChildrenOf(display, window);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    Window client = ClientOf(connection, display, *it, depth + 1);
    if (client != None) return client;
  }
  return None;
}

// Climbs parent by parent until the next one up is the root. The root itself gives None, and so
// does a window that vanishes during the climb.
Window TopLevelOf(Display* display, Window window) {
  Window root = DefaultRootWindow(display);
  Window current = window;
  while (current != None && current != root) {
    Window rootReturn = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, current, &rootReturn, &parent, &children, &count) == 0) {
      return None;
    }
    if (children != nullptr) XFree(children);
    if (parent == root) return current;
    current = parent;
  }
  return None;
}

// The window's title as code points; empty when it has none.
std::u32string TitleOfWindow(Display* display, Window window, X11Connection& connection) {
  Atom utf8 = connection.Intern("UTF8_STRING");
  Property netName = ReadProperty(display, window, connection.Intern("_NET_WM_NAME"), utf8);
  // The type must match as well, so a _NET_WM_NAME of another type falls through to WM_NAME. An
  // empty one of the right type does not: it counts as an empty title.
  if (netName.type == utf8 && netName.format == 8) {
    return DecodeUtf8OrLatin1(BytesToString(netName.bytes));
  }
  Property wmName = ReadProperty(display, window, XA_WM_NAME, AnyPropertyType);
  if (wmName.type == None || wmName.format != 8) return {};
  if (wmName.type == XA_STRING) return Latin1ToCodePoints(wmName.bytes);
  if (wmName.type == utf8) return DecodeUtf8OrLatin1(BytesToString(wmName.bytes));
  // COMPOUND_TEXT and other encodings: let Xlib convert them.
  XTextProperty text;
  // The text property only borrows the buffer of wmName, which must stay alive and unchanged until
  // the conversion is done.
  text.value = wmName.bytes.data();
  text.encoding = wmName.type;
  text.format = 8;
  text.nitems = wmName.bytes.size();
  char** list = nullptr;
  int count = 0;
  std::u32string result;
  // A positive result is the number of characters that could not be converted, and the list is
  // still usable; only negative results are errors.
  if (Xutf8TextPropertyToTextList(display, &text, &list, &count) >= Success && list != nullptr) {
    if (count > 0 && list[0] != nullptr) result = DecodeUtf8OrLatin1(list[0]);
    XFreeStringList(list);
  }
  return result;
}

// True when either part of the window's WM_CLASS (instance name, then class name, each
// ended by a NUL) is exactly `wanted`.
bool HasClass(Display* display, Window window, const std::string& wanted) {
  Property wmClass = ReadProperty(display, window, XA_WM_CLASS, XA_STRING);
  if (wmClass.type != XA_STRING || wmClass.format != 8) return false;
  const std::string parts = BytesToString(wmClass.bytes);
  size_t start = 0;
  // For "editor\0Editor\0" (14 bytes) the parts tested are 0 to 6 and 7 to 13, then start becomes
  // 14 and the loop ends. The comparison covers the whole part, so "edit" does not match.
  while (start < parts.size()) {
    size_t end = parts.find('\0', start);
    if (end == std::string::npos) end = parts.size();
    if (parts.compare(start, end - start, wanted) == 0) return true;
    start = end + 1;
  }
  return false;
}

// If the window manager supports the hint, its answer is final, even when it names no window; the
// input focus is consulted only without such support.
Window ActiveWindow(X11Connection& connection, Display* display) {
  Window root = DefaultRootWindow(display);
  if (WindowManagerSupports(connection, display, "_NET_ACTIVE_WINDOW")) {
    Property active =
        ReadProperty(display, root, connection.Intern("_NET_ACTIVE_WINDOW"), XA_WINDOW);
    return active.longs.empty() ? None : static_cast<Window>(active.longs[0]);
  }
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  if (focus == None || focus == PointerRoot || focus == root) return None;
  // The focus often sits on an inner child window, so the search climbs to the top level and then
  // descends to the client. Falling back to the top level matches FindMatching, so both yield the
  // same handle for the same window.
  Window topLevel = TopLevelOf(display, focus);
  if (topLevel == None) return None;
  Window client = ClientOf(connection, display, topLevel, 0);
  return client != None ? client : topLevel;
}

bool WaitForEvents(Display* display, int maxMs) {
  // Events that Xlib has already read into its queue no longer make the socket readable, so
  // polling alone could sleep while one is waiting. XPending also flushes buffered requests.
  if (XPending(display) > 0) return true;
  pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
  // A negative timeout would make poll wait forever, hence the clamp to 0.
  return poll(&descriptor, 1, std::max(maxMs, 0)) > 0;
}

}  // namespace

void X11WindowSystem::DrainEvents(Display* display) {
  // Broken is tested first so that a dead connection is not touched again, and XPending keeps
  // XNextEvent from blocking on an empty queue.
  while (!connection_->Broken() && XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == DestroyNotify && event.xdestroywindow.window == watched_) {
      watchedDestroyed_ = true;
    }
  }
}

// Removes only the watched window's own notices and never blocks; other events stay queued for
// DrainEvents.
void X11WindowSystem::NoteWatchedDestroyed(Display* display) {
  if (connection_->Broken() || watched_ == None) return;
  XEvent event;
  while (XCheckTypedWindowEvent(display, watched_, DestroyNotify, &event)) {
    watchedDestroyed_ = true;
  }
}

X11WindowSystem::X11WindowSystem(std::string displayName)
    : connection_(std::make_unique<X11Connection>(std::move(displayName))) {}

// Defined here because destroying the unique_ptr needs the complete X11Connection, which the
// header only declares.
X11WindowSystem::~X11WindowSystem() = default;

CallResult<WindowHandle> X11WindowSystem::FindWindowByTitle(const std::string& title) {
  return FindMatching(nullptr, &title);
}

CallResult<WindowHandle> X11WindowSystem::FindWindowOfClass(const std::string& windowClass,
                                                            const std::string& title) {
  // An empty title here means that the title is not tested, whereas FindWindowByTitle with an
  // empty title looks for a window that has none.
  return FindMatching(&windowClass, title.empty() ? nullptr : &title);
}

// A null pointer leaves out that condition. When nothing matches, the call still succeeds, with
// handle 0.
CallResult<WindowHandle> X11WindowSystem::FindMatching(const std::string* windowClass,
                                                       const std::string* title) {
  Display* display = Connect(*connection_);
  if (display == nullptr) return NoConnection<WindowHandle>(*connection_);
  const std::u32string wanted = title ? DecodeUtf8OrLatin1(*title) : std::u32string();
  Window found = None;

  connection_->BeginTrap();
  std::vector<Window> topLevels = ChildrenOf(display, DefaultRootWindow(display));
  // Topmost first, so of two matching windows the one in front is chosen.
  for (auto it = topLevels.rbegin(); it != topLevels.rend() && found == None; ++it) {
    Window candidate = ClientOf(*connection_, display, *it, 0);
    if (candidate == None) candidate = *it;  // no window manager: the window itself
    if (windowClass && !HasClass(display, candidate, *windowClass)) continue;
    if (title && TitleOfWindow(display, candidate, *connection_) != wanted) continue;
    found = candidate;
  }
  // Runs before watched_ is compared or replaced. If the old window was destroyed and the search
  // found its id again, that is a new window with no event selection yet, so it must be registered
  // afresh.
  NoteWatchedDestroyed(display);
  if (found != None && (found != watched_ || watchedDestroyed_)) {
    // Its DestroyNotify tells WindowExists that the id no longer names this window.
    XSelectInput(display, found, StructureNotifyMask);
    watched_ = found;
    watchedDestroyed_ = false;
  }
  connection_->EndTrap();  // a window that vanished meanwhile was skipped

  if (connection_->Broken()) return NoConnection<WindowHandle>(*connection_);
  return CallResult<WindowHandle>::Ok(static_cast<WindowHandle>(found));
}

CallResult<bool> X11WindowSystem::WindowExists(WindowHandle window) {
  Display* display = Connect(*connection_);
  if (display == nullptr) return NoConnection<bool>(*connection_);
  // Rejected before the cast, which would turn a negative handle into a large unsigned id.
  if (window <= 0) return CallResult<bool>::Ok(false);
  connection_->BeginTrap();
  bool exists = Exists(display, static_cast<Window>(window));  // a round trip: events are in
  connection_->EndTrap();
  if (connection_->Broken()) return NoConnection<bool>(*connection_);
  // The order matters: a destruction that preceded the reply to Exists is already queued by now,
  // so it can overrule the answer for a reused id. For other windows the id alone decides.
  if (static_cast<unsigned long>(window) == watched_) {
    NoteWatchedDestroyed(display);
    if (watchedDestroyed_) exists = false;  // the id may have been given to another window
  }
  return CallResult<bool>::Ok(exists);
}

CallResult<WindowHandle> X11WindowSystem::ForegroundWindow() {
  Display* display = Connect(*connection_);
  if (display == nullptr) return NoConnection<WindowHandle>(*connection_);
  connection_->BeginTrap();
  Window active = ActiveWindow(*connection_, display);
  connection_->EndTrap();
  if (connection_->Broken()) return NoConnection<WindowHandle>(*connection_);
  return CallResult<WindowHandle>::Ok(static_cast<WindowHandle>(active));
}

CallResult<bool> X11WindowSystem::BringToFront(WindowHandle window) {
  return BringToFrontBySteps(window, {[this] { return ForegroundWindow(); },
                                      [this](WindowHandle w) { return Activate(w); },
                                      [this](WindowHandle w) { return MapRaised(w); }});
}

CallResult<bool> X11WindowSystem::Activate(WindowHandle window) {
  Display* display = Connect(*connection_);
  if (display == nullptr) return NoConnection<bool>(*connection_);
  if (window <= 0) return CallResult<bool>::Ok(false);
  const Window target = static_cast<Window>(window);
  const Window root = DefaultRootWindow(display);

  connection_->BeginTrap();
  bool exists = Exists(display, target);
  bool viaManager = exists && WindowManagerSupports(*connection_, display, "_NET_ACTIVE_WINDOW");
  if (viaManager) {
    // Zeroed so that the data fields not set below go out as 0.
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = target;
    message.xclient.message_type = connection_->Intern("_NET_ACTIVE_WINDOW");
    message.xclient.format = 32;
    message.xclient.data.l[0] = kSourcePager;
    message.xclient.data.l[1] = CurrentTime;
    message.xclient.data.l[2] = static_cast<long>(ActiveWindow(*connection_, display));
    // Sent to the root with these masks, the message reaches the window manager, which holds the
    // redirect selection. This connection selected SubstructureNotifyMask there too, so it gets a
    // copy, which DrainEvents discards.
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask,
               &message);
  } else if (exists) {
    XRaiseWindow(display, target);
    XSetInputFocus(display, target, RevertToParent, CurrentTime);
  }
  connection_->EndTrap();  // an unviewable window refuses the focus: the check below says no
  if (connection_->Broken()) return NoConnection<bool>(*connection_);
  if (!exists) return CallResult<bool>::Ok(false);

  // A window manager acts in its own time: confirm within a short, bounded wait.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kActivationWaitMs);
  bool active = false;
  for (;;) {
    connection_->BeginTrap();
    // Tested before the first wait, so a window that is already active costs no delay, and once
    // more after the last wait, so a late success still counts.
    active = ActiveWindow(*connection_, display) == target;
    connection_->EndTrap();
    if (active || connection_->Broken()) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    // The cast drops fractions: with 12.7 ms left the count is 12, and waiting 13 ends just past
    // the deadline instead of just short of it.
    WaitForEvents(display, static_cast<int>(left.count()) + 1);
    // Without this, the events that ended the wait would stay queued, and WaitForEvents would
    // return at once on each further round.
    DrainEvents(display);
  }
  if (connection_->Broken()) return NoConnection<bool>(*connection_);
  return CallResult<bool>::Ok(active);
}

CallResult<bool> X11WindowSystem::IsMinimised(WindowHandle window) {
  Display* display = Connect(*connection_);
  if (display == nullptr) return NoConnection<bool>(*connection_);
  if (window <= 0) return CallResult<bool>::Ok(false);
  connection_->BeginTrap();
  Atom wmState = connection_->Intern("WM_STATE");
  Property state = ReadProperty(display, static_cast<Window>(window), wmState, wmState);
  connection_->EndTrap();
  if (connection_->Broken()) return NoConnection<bool>(*connection_);
  // A window without WM_STATE, or one that is gone, leaves the list empty and counts as not
  // minimised.
  return CallResult<bool>::Ok(!state.longs.empty() && state.longs[0] == kIconicState);
}

CallResult<bool> X11WindowSystem::MapRaised(WindowHandle window) {
  Display* display = Connect(*connection_);
  if (display == nullptr) return NoConnection<bool>(*connection_);
  if (window <= 0) return CallResult<bool>::Ok(false);
  // Restoring and showing are one request on X11.
  connection_->BeginTrap();
  XMapRaised(display, static_cast<Window>(window));
  // Mapping has no reply, so the error collected by the trap is the only sign that the window was
  // missing.
  int error = connection_->EndTrap();
  if (connection_->Broken()) return NoConnection<bool>(*connection_);
  return CallResult<bool>::Ok(error == 0);
}

void X11WindowSystem::WaitForWindowChange(int maxMs) {
  Display* display = Connect(*connection_);
  if (display == nullptr) {
    // No server to wait on: still wait, so that a retry loop around this does not spin.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(maxMs, 0)));
    return;
  }
  // Events left queued by earlier calls end the wait at once, so a change that arrived during the
  // caller's last search is not slept through. Draining afterwards lets the next call block again.
  WaitForEvents(display, maxMs);
  DrainEvents(display);
}

}  // namespace kelvane
