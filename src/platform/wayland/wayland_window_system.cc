// The window system over a toplevel source.
#include "platform/wayland/wayland_window_system.h"

#include <chrono>

#include "base/text_decoding.h"
#include "platform/common/front_steps.h"

namespace kelvane {

WaylandWindowSystem::WaylandWindowSystem(std::unique_ptr<ToplevelSource> source)
    : source_(std::move(source)) {}

WaylandWindowSystem::~WaylandWindowSystem() = default;

// The pointer leads into the source's list, which is rebuilt when window events arrive. Use it
// only until the next Refresh or Wait; the conditions passed to WaitFor look the window up afresh
// for that reason.
const Toplevel* WaylandWindowSystem::Find(WindowHandle window) const {
  for (const Toplevel& toplevel : source_->Windows()) {
    if (toplevel.handle == window) return &toplevel;
  }
  return nullptr;
}

template <typename Predicate>
bool WaylandWindowSystem::WaitFor(Predicate done) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kActivationWaitMs);
  for (;;) {
    // Tested before the clock, so a condition that already holds costs no wait, and one that comes
    // true during the last wait still counts.
    if (done()) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // Wait may return early on unrelated news, so the time left is worked out anew each round. The
    // cast cuts off fractions: 12.7 ms left counts as 12, and the added 1 makes the wait 13 ms
    // rather than ending just short of the deadline.
    source_->Wait(static_cast<int>(left.count()) + 1);
  }
}

CallResult<WindowHandle> WaylandWindowSystem::FindWindowByTitle(const std::string& title) {
  return FindMatching(nullptr, &title);
}

CallResult<WindowHandle> WaylandWindowSystem::FindWindowOfClass(const std::string& windowClass,
                                                                const std::string& title) {
  // An empty title here means any title, whereas FindWindowByTitle takes an empty title literally
  // and looks for a window without one.
  return FindMatching(&windowClass, title.empty() ? nullptr : &title);
}

CallResult<WindowHandle> WaylandWindowSystem::FindMatching(const std::string* appId,
                                                           const std::string* title) {
  CallResult<bool> fresh = source_->Refresh();
  if (fresh.failed) return CallResult<WindowHandle>::Fail(fresh.error.number, fresh.error.description);
  const std::u32string wanted = title ? DecodeUtf8OrLatin1(*title) : std::u32string();
  WindowHandle found = 0;
  for (const Toplevel& toplevel : source_->Windows()) {
    if (appId && toplevel.appId != *appId) continue;
    if (title && DecodeUtf8OrLatin1(toplevel.title) != wanted) continue;
    // The first match is kept until an activated one replaces it and ends the search. With matches
    // 3, 5 and 7 of which 5 is activated, found goes from 0 to 3 to 5. No match leaves 0, which is
    // a successful answer and not a failure.
    if (found == 0 || toplevel.activated) found = toplevel.handle;
    if (toplevel.activated) break;
  }
  return CallResult<WindowHandle>::Ok(found);
}

CallResult<bool> WaylandWindowSystem::WindowExists(WindowHandle window) {
  CallResult<bool> fresh = source_->Refresh();
  if (fresh.failed) return fresh;
  return CallResult<bool>::Ok(window > 0 && Find(window) != nullptr);
}

CallResult<WindowHandle> WaylandWindowSystem::ForegroundWindow() {
  CallResult<bool> fresh = source_->Refresh();
  if (fresh.failed) return CallResult<WindowHandle>::Fail(fresh.error.number, fresh.error.description);
  for (const Toplevel& toplevel : source_->Windows()) {
    if (toplevel.activated) return CallResult<WindowHandle>::Ok(toplevel.handle);
  }
  return CallResult<WindowHandle>::Ok(0);
}

CallResult<bool> WaylandWindowSystem::BringToFront(WindowHandle window) {
  // Each of the three steps refreshes the list itself, so it acts on the windows as they are at
  // that moment, not as an earlier step saw them.
  return BringToFrontBySteps(window, {[this] { return ForegroundWindow(); },
                                      [this](WindowHandle w) { return Activate(w); },
                                      [this](WindowHandle w) { return Restore(w); }});
}

CallResult<bool> WaylandWindowSystem::Activate(WindowHandle window) {
  CallResult<bool> fresh = source_->Refresh();
  if (fresh.failed) return fresh;
  if (window <= 0 || Find(window) == nullptr) return CallResult<bool>::Ok(false);
  CallResult<bool> asked = source_->Activate(window);
  if (asked.failed || !asked.value) return asked;
  // A successful request only means that it was sent; the compositor's state event shows whether
  // it was followed. If the window closes meanwhile, the condition stays false and the wait runs
  // to its end.
  bool active = WaitFor([&] {
    const Toplevel* toplevel = Find(window);
    return toplevel != nullptr && toplevel->activated;
  });
  return CallResult<bool>::Ok(active);
}

CallResult<bool> WaylandWindowSystem::IsMinimised(WindowHandle window) {
  CallResult<bool> fresh = source_->Refresh();
  if (fresh.failed) return fresh;
  const Toplevel* toplevel = Find(window);
  // A window that is not listed also gives false, so this answer does not show that the window
  // exists.
  return CallResult<bool>::Ok(toplevel != nullptr && toplevel->minimized);
}

CallResult<bool> WaylandWindowSystem::Restore(WindowHandle window) {
  CallResult<bool> fresh = source_->Refresh();
  if (fresh.failed) return fresh;
  const Toplevel* toplevel = Find(window);
  if (toplevel == nullptr) return CallResult<bool>::Ok(false);
  if (!toplevel->minimized) return CallResult<bool>::Ok(true);
  CallResult<bool> asked = source_->SetMinimized(window, false);
  if (asked.failed || !asked.value) return asked;
  // A compositor may ignore the request; the window still exists, so the call was accepted.
  WaitFor([&] {
    // Unlike in Activate, a window that vanishes ends the wait at once, and the lookup after it
    // then returns false.
    const Toplevel* now = Find(window);
    return now == nullptr || !now->minimized;
  });
  return CallResult<bool>::Ok(Find(window) != nullptr);
}

void WaylandWindowSystem::WaitForWindowChange(int maxMs) { source_->Wait(maxMs); }

}  // namespace kelvane
