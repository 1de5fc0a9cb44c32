// The control channel of the simulated platform: a test puts requests as a client would,
// and each is handed to the program in the pump's next pass, as the real channel does.
#pragma once
#include <string>
#include <vector>

#include "platform/control_channel.h"
#include "platform/sim/sim_pump.h"

namespace kelvane {

class SimControlChannel : public ControlChannel {
 public:
  explicit SimControlChannel(SimPump& pump) : pump_(pump) {}

  bool Start(ControlRequestHandler onRequest, std::string* error) override {
    if (!startError.empty()) {
      if (error != nullptr) *error = startError;
      return false;
    }
    onRequest_ = std::move(onRequest);
    return true;
  }
  void Stop() override {
    if (onRequest_) ++stops;
    onRequest_ = nullptr;
  }
  std::string Address() const override { return "sim"; }

  bool Serving() const { return static_cast<bool>(onRequest_); }

  // Puts a request; its answer appears in answers[returned index] once given ("" until then).
  // A request to a channel that is not served is never answered.
  size_t Request(const std::string& line) {
    answers.emplace_back();
    const size_t index = answers.size() - 1;
    if (onRequest_) {
      ControlRequestHandler handler = onRequest_;
      pump_.Post([this, handler, line, index] {
        handler(line, [this, index](const std::string& answer) { answers[index] = answer; });
      });
    }
    return index;
  }

  std::vector<std::string> answers;
  std::string startError;  // not empty: Start fails with it
  int stops = 0;

 private:
  SimPump& pump_;
  ControlRequestHandler onRequest_;
};

}  // namespace kelvane
