// The simulated stop requests: a test makes a request, as a signal or Ctrl+C would.
#pragma once
#include <functional>
#include <string>

#include "platform/pump.h"
#include "platform/stop_requests.h"

namespace kelvane {

class SimStopRequests final : public StopRequests {
 public:
  bool Start(Pump& pump, std::function<void()> onStop, std::string* error) override {
    if (!startError.empty()) {
      *error = startError;
      return false;
    }
    pump_ = &pump;
    onStop_ = std::move(onStop);
    return true;
  }
  void Stop() override {
    pump_ = nullptr;
    onStop_ = nullptr;
  }

  // One request: posted to the pump when started (true), ignored otherwise (false).
  bool Request() {
    if (pump_ == nullptr) return false;
    pump_->Post(onStop_);
    return true;
  }

  std::string startError;  // not empty: Start fails with it
  bool Started() const { return pump_ != nullptr; }

 private:
  Pump* pump_ = nullptr;
  std::function<void()> onStop_;
};

}  // namespace kelvane
