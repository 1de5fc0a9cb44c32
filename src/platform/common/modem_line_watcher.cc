// The modem-line watcher's thread.
#include "platform/common/modem_line_watcher.h"

#include "platform/serial_port.h"

namespace kelvane {
namespace {

// Transitions between two readings of a counter that only grows and may wrap. A counter that
// appears to go backwards (the driver reset it) counts as no transition rather than as four
// billion of them.
uint32_t Transitions(uint32_t before, uint32_t after) {
  uint32_t difference = after - before;
  return difference > 0x7fffffffu ? 0 : difference;
}

}  // namespace

ModemLineWatcher::~ModemLineWatcher() { Stop(); }

void ModemLineWatcher::Start(ModemLineDevice& device, OnLineEvent onEvent) {
  if (thread_.joinable()) return;
  device_ = &device;
  onEvent_ = std::move(onEvent);
  stop_ = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = true;
  }
  thread_ = std::thread([this] { Run(); });
}

void ModemLineWatcher::Stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    while (running_) {
      device_->Interrupt();
      ended_.wait_for(lock, std::chrono::milliseconds(5));
    }
  }
  thread_.join();
  device_ = nullptr;
  onEvent_ = nullptr;
}

bool ModemLineWatcher::Watching() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_ && !stop_;
}

bool ModemLineWatcher::WaitUntilEnded(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return ended_.wait_for(lock, timeout, [this] { return !running_; });
}

void ModemLineWatcher::Run() {
  ModemCounters last;
  if (device_->ReadCounters(&last)) {
    while (!stop_) {
      ModemWait wait = device_->WaitForChange();
      if (stop_ || wait == ModemWait::kFailed) break;
      // Read after an interrupt too: a transition that slipped in just before the wait began
      // is counted by the driver and reported here instead of waiting for the next change.
      ModemCounters now;
      if (!device_->ReadCounters(&now)) break;
      Report(last, now);
      last = now;
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
  ended_.notify_all();
}

void ModemLineWatcher::Report(const ModemCounters& before, const ModemCounters& after) {
  struct Line {
    uint32_t count;
    int16_t code;
  };
  const Line lines[] = {
      {Transitions(before.cts, after.cts), kCommEvCts},
      {Transitions(before.dsr, after.dsr), kCommEvDsr},
      {Transitions(before.cd, after.cd), kCommEvCd},
      {Transitions(before.ring, after.ring), kCommEvRing},
  };
  for (const Line& line : lines) {
    for (uint32_t i = 0; i < line.count && !stop_; ++i) onEvent_(line.code);
  }
}

}  // namespace kelvane
