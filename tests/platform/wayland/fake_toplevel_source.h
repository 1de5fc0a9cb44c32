// A toplevel source with windows the test sets up, which carries out activation and
// minimising at once, or ignores them as some compositors do, and records the requests.
#pragma once
#include <string>
#include <vector>

#include "platform/wayland/toplevel_source.h"

namespace kelvane::test {

// Stands in for a compositor's window list, holding it in memory. Requests are logged first and
// then change the stored windows at once, so the next Windows() call shows the result. When
// obedience is switched off, a request for a known window still succeeds but changes nothing, and
// the caller can tell only from the list.
class FakeToplevelSource : public ToplevelSource {
 public:
  CallResult<bool> Refresh() override {
    // Number 0 means no failure, so setting an error with that number makes Refresh succeed again.
    if (failure_.number != 0) return CallResult<bool>::Fail(failure_.number, failure_.description);
    return CallResult<bool>::Ok(true);
  }
  const std::vector<Toplevel>& Windows() const override { return windows_; }
  CallResult<bool> Activate(WindowHandle window) override {
    requests_.push_back("activate " + std::to_string(window));
    Toplevel* target = Find(window);
    // An unknown window is a completed call with the answer false, not an error; the request stays
    // in the log.
    if (target == nullptr) return CallResult<bool>::Ok(false);
    if (obeyActivate_) {
      // Cleared first so that one window at most is active: activating 7 while 8 is active leaves
      // only 7.
      for (Toplevel& t : windows_) t.activated = false;
      target->activated = true;
    }
    return CallResult<bool>::Ok(true);
  }
  CallResult<bool> SetMinimized(WindowHandle window, bool minimized) override {
    requests_.push_back((minimized ? "minimize " : "unminimize ") + std::to_string(window));
    Toplevel* target = Find(window);
    if (target == nullptr) return CallResult<bool>::Ok(false);
    if (obeyMinimize_) target->minimized = minimized;
    return CallResult<bool>::Ok(true);
  }
  void Wait(int) override { ++waits_; }

  void Add(Toplevel toplevel) { windows_.push_back(std::move(toplevel)); }
  void SetFailure(CallError error) { failure_ = std::move(error); }
  void SetObeyActivate(bool obey) { obeyActivate_ = obey; }
  void SetObeyMinimize(bool obey) { obeyMinimize_ = obey; }
  const std::vector<std::string>& Requests() const { return requests_; }
  int Waits() const { return waits_; }

 private:
  // The pointer is into windows_, so a later Add may invalidate it.
  Toplevel* Find(WindowHandle window) {
    for (Toplevel& t : windows_) {
      if (t.handle == window) return &t;
    }
    return nullptr;
  }

  std::vector<Toplevel> windows_;
  CallError failure_;
  bool obeyActivate_ = true;
  bool obeyMinimize_ = true;
  std::vector<std::string> requests_;
  int waits_ = 0;
};

}  // namespace kelvane::test
