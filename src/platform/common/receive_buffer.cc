// The bounded receive queue.
#include "platform/common/receive_buffer.h"

#include <algorithm>

namespace kelvane {

bool ReceiveBuffer::Append(std::string_view bytes) {
  if (bytes.empty()) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (bytes.size() > capacity_) {
      // More than the whole buffer at once: only its newest part can be kept.
      const size_t cut = bytes.size() - capacity_;
      lostSinceTaken_ += cut;
      droppedTotal_ += cut;
      bytes.remove_prefix(cut);
    }
    const size_t room = capacity_ - shared_.size();
    if (bytes.size() > room) {
      const size_t drop = bytes.size() - room;
      shared_.erase(shared_.begin(), shared_.begin() + static_cast<std::ptrdiff_t>(drop));
      lostSinceTaken_ += drop;
      droppedTotal_ += drop;
    }
    shared_.insert(shared_.end(), bytes.begin(), bytes.end());
    PublishShared();
  }
  return !drainQueued_.exchange(true);
}

bool ReceiveBuffer::AppendEnd(const std::string& reason) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    endReason_ = reason;
    PublishShared();
  }
  return !drainQueued_.exchange(true);
}

void ReceiveBuffer::PublishShared() {
  sharedSize_.store(shared_.size() + (endReason_ ? 1 : 0));
}

bool ReceiveBuffer::Waiting() const {
  return !ready_.empty() || pendingGap_ > 0 || pendingEnd_ || episodeLost_ > 0 ||
         sharedSize_.load() > 0;
}

bool ReceiveBuffer::Refill() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (shared_.empty() && lostSinceTaken_ == 0) {
    if (!endReason_) return false;
    pendingEnd_ = std::move(endReason_);
    endReason_.reset();
    PublishShared();
    return true;
  }
  pendingGap_ += lostSinceTaken_;
  lostSinceTaken_ = 0;
  // Bytes move in pieces so that the reader is never held up long by the lock.
  const size_t take = std::min(shared_.size(), kEventsPerDrain);
  ready_.insert(ready_.end(), shared_.begin(),
                shared_.begin() + static_cast<std::ptrdiff_t>(take));
  shared_.erase(shared_.begin(), shared_.begin() + static_cast<std::ptrdiff_t>(take));
  PublishShared();
  return true;
}

void ReceiveBuffer::Drain(const std::function<void()>& queueDrain,
                          const std::function<void(const SerialEvent&)>& deliver) {
  drainQueued_.store(false);
  for (size_t delivered = 0; delivered < kEventsPerDrain; ++delivered) {
    SerialEvent event;
    if (ready_.empty() && pendingGap_ == 0 && !pendingEnd_ && !Refill()) {
      if (episodeLost_ == 0) return;
      // Caught up: the episode is over, and a later overflow begins a new one.
      event.commEvent = kCommEvRxOver;
      event.episodeLost = episodeLost_;
      episodeLost_ = 0;
      deliver(event);
      return;
    }
    if (pendingGap_ > 0) {
      event.commEvent = kCommEvRxOver;
      event.lost = pendingGap_;
      episodeLost_ += pendingGap_;
      pendingGap_ = 0;
    } else if (!ready_.empty()) {
      event.commEvent = kCommEvReceive;
      event.input.assign(1, ready_.front());
      ready_.pop_front();
    } else {  // a refill that brought neither bytes nor a gap brought the end
      event.commEvent = kCommEvDeviceLost;
      event.input = *pendingEnd_;
      pendingEnd_.reset();
    }
    // Whatever waits after this event must reach a handler that passes the pump inside it.
    // (An episode under way ends with one more event, once the buffer is empty.)
    if (Waiting() && !drainQueued_.exchange(true)) queueDrain();
    deliver(event);
  }
  // The rest in a later pass.
  if (Waiting() && !drainQueued_.exchange(true)) queueDrain();
}

void ReceiveBuffer::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  shared_.clear();
  sharedSize_.store(0);
  lostSinceTaken_ = 0;
  endReason_.reset();
  pendingEnd_.reset();
  ready_.clear();
  pendingGap_ = 0;
  episodeLost_ = 0;
}

namespace {

void Deliver(const PortDelivery& delivery, uint64_t session, const SerialEvent& event) {
  if (delivery.session != session || !delivery.onEvent) return;
  // A copy, so that a handler replacing itself does not destroy the function it runs in.
  auto onEvent = delivery.onEvent;
  onEvent(event);
}

}  // namespace

void QueueDrain(Pump& pump, const std::shared_ptr<PortDelivery>& delivery, uint64_t session,
                const std::shared_ptr<ReceiveBuffer>& received) {
  pump.Post([&pump, delivery, session, received] {
    DrainReceived(pump, delivery, session, received);
  });
}

void DrainReceived(Pump& pump, const std::shared_ptr<PortDelivery>& delivery, uint64_t session,
                   const std::shared_ptr<ReceiveBuffer>& received) {
  received->Drain([&] { QueueDrain(pump, delivery, session, received); },
                  [&](const SerialEvent& event) { Deliver(*delivery, session, event); });
}

void EndReadRound(Pump& pump, const std::string& lost, bool drain, int* watch,
                  std::atomic<bool>* deviceLost, const std::shared_ptr<PortDelivery>& delivery,
                  const std::shared_ptr<ReceiveBuffer>& received) {
  if (!lost.empty()) {
    // Nothing more is read; writes fail from now on, and Close still works.
    pump.UnwatchReadable(*watch);
    *watch = 0;
    *deviceLost = true;
    if (received->AppendEnd(lost)) drain = true;
  }
  // Copies: a handler may close the port, which lets go of the port's own.
  if (drain) DrainReceived(pump, std::shared_ptr(delivery), delivery->session,
                           std::shared_ptr(received));
}

void PostPortEvent(Pump& pump, const std::shared_ptr<PortDelivery>& delivery, uint64_t session,
                   SerialEvent event) {
  pump.Post([delivery, session, event = std::move(event)] { Deliver(*delivery, session, event); });
}

uint64_t ReceiveBuffer::DroppedTotal() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return droppedTotal_;
}

}  // namespace kelvane
