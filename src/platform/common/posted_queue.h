// The queue of a pump's posted callables: posted from any thread, run on the pump's thread in
// posting order, one at a time, also when a callable makes a nested pass. No cap: what is
// posted is only ever delayed.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace kelvane {

class PostedQueue {
 public:
  // Safe from any thread.
  void Push(std::function<void()> callable);

  // Runs as many callables as were queued when it began, each taken from the front as it
  // runs, so that a nested run continues the same queue in order.
  void RunQueued();

  size_t Size() const;

  // Blocks until at least `count` callables wait, or until `deadline`; true when they do.
  bool WaitFor(size_t count, std::chrono::steady_clock::time_point deadline) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable pushed_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace kelvane
