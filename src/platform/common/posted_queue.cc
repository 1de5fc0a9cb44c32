// The posted callables of a pump.
#include "platform/common/posted_queue.h"

#include <utility>

namespace kelvane {

// Queues callables under a mutex and runs them with it released, so a callable may itself call
// Push, Size or RunQueued without deadlock.
void PostedQueue::Push(std::function<void()> callable) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(callable));
  }
  pushed_.notify_all();
}

void PostedQueue::RunQueued() {
  // Fixed before the loop, so a callable that posts another does not lengthen this pass.
  const size_t count = Size();
  for (size_t i = 0; i < count; ++i) {
    std::function<void()> callable;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // A nested RunQueued may already have taken the callables counted above.
      if (queue_.empty()) break;
      callable = std::move(queue_.front());
      queue_.pop_front();
    }
    if (callable) callable();
  }
}

size_t PostedQueue::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

bool PostedQueue::WaitFor(size_t count, std::chrono::steady_clock::time_point deadline) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return pushed_.wait_until(lock, deadline, [&] { return queue_.size() >= count; });
}

}  // namespace kelvane
