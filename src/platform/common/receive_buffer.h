// The received bytes on their way from a serial port's reads (on a thread of the port's, or
// on the user-interface thread itself) to the port's handler: a bounded queue. The reader
// appends what each read returned, in one piece; the user-interface thread takes the bytes
// one at a time, each as its own port event, in order.
//
// Bounded: when the user-interface thread falls behind for long (many seconds at the bus
// rate), the oldest unread bytes are dropped and counted. The byte that follows a gap comes
// after one overflow event that says how many bytes were lost, so that the matcher can give
// up the frames the gap broke. An episode of overflow lasts until the buffer has caught up
// (is empty); one more overflow event then says how many bytes the episode lost in all.
//
// Posting: at most one drain is queued in the pump at any time. A drain delivers a limited
// number of events and queues the next drain before each event while more are waiting, so a
// handler that makes pump passes of its own (a reply waiting for the bus) receives the
// following bytes inside those passes, as one event per byte would.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pump.h"
#include "platform/serial_port.h"

namespace kelvane {

class ReceiveBuffer {
 public:
  // The capacity in bytes: about 20 minutes of traffic at the bus rate.
  static constexpr size_t kDefaultCapacity = 1 << 20;
  // Events one drain delivers before it leaves the rest to the next, so that timers and
  // clicks are handled in between during a flood.
  static constexpr size_t kEventsPerDrain = 4096;

  explicit ReceiveBuffer(size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

  // The reader: appends the bytes of one read. True when the caller must queue a drain
  // (no drain is queued yet), or run one itself on the user-interface thread.
  bool Append(std::string_view bytes);

  // User-interface thread, in a queued drain: delivers waiting events through `deliver`,
  // one byte at a time, up to kEventsPerDrain. `queueDrain` queues another drain in the
  // pump; it is called whenever events are still waiting and none is queued.
  void Drain(const std::function<void()>& queueDrain,
             const std::function<void(const SerialEvent&)>& deliver);

  // The reader: the device went away. After the last waiting byte, one kCommEvDeviceLost
  // event with the reason is delivered. True when the caller must queue a drain.
  bool AppendEnd(const std::string& reason);

  // Forgets every waiting byte and gap, as a port that closes does.
  void Clear();

  // Bytes dropped in all since the buffer was made.
  uint64_t DroppedTotal() const;

 private:
  // Moves waiting bytes to the user-interface side, with the gap before them. False when
  // there was nothing.
  bool Refill();
  // Publishes to the user-interface side how much waits on the reader's (under mutex_).
  void PublishShared();
  // Whether anything is still to be delivered, on either side.
  bool Waiting() const;

  const size_t capacity_;
  mutable std::mutex mutex_;
  std::deque<char> shared_;      // appended by the reader, under mutex_
  uint64_t lostSinceTaken_ = 0;  // bytes dropped since the last refill, under mutex_
  uint64_t droppedTotal_ = 0;    // under mutex_
  std::optional<std::string> endReason_;  // the device went away, under mutex_
  std::atomic<bool> drainQueued_{false};
  std::atomic<size_t> sharedSize_{0};  // shared_'s bytes, plus one for endReason_

  // User-interface thread only.
  std::deque<char> ready_;
  uint64_t pendingGap_ = 0;  // lost bytes to report before ready_
  uint64_t episodeLost_ = 0;  // lost in the episode under way, 0 outside one
  std::optional<std::string> pendingEnd_;  // to deliver once ready_ is empty
};

// What a port's queued events need on the user-interface thread: its handler and the opening
// they belong to. Shared with the events themselves, so that one still queued after the port
// is gone finds it alive. Only the user-interface thread reads or writes it.
struct PortDelivery {
  std::function<void(const SerialEvent&)> onEvent;
  uint64_t session = 0;  // changes at every open and close; older events are dropped
};

// Queues in `pump` a drain of `received` whose events go to the delivery's handler while the
// session is still `session`.
void QueueDrain(Pump& pump, const std::shared_ptr<PortDelivery>& delivery, uint64_t session,
                const std::shared_ptr<ReceiveBuffer>& received);

// Runs a drain of `received` at once, where the port is read on the user-interface thread
// itself: the first events reach the handler in the current pass, the rest as after
// QueueDrain. For a caller whose Append or AppendEnd returned true.
void DrainReceived(Pump& pump, const std::shared_ptr<PortDelivery>& delivery, uint64_t session,
                   const std::shared_ptr<ReceiveBuffer>& received);

// The end of a round of reads on the user-interface thread (a readable watch's handler). A
// non-empty `lost` is why the device vanished: the watch ends (*watch becomes 0), *deviceLost
// is set, and the handler hears of it after the last bytes. Then, when `drain` (an Append of
// the round returned true) or the loss asks for it, a drain delivers what the round brought.
void EndReadRound(Pump& pump, const std::string& lost, bool drain, int* watch,
                  std::atomic<bool>* deviceLost, const std::shared_ptr<PortDelivery>& delivery,
                  const std::shared_ptr<ReceiveBuffer>& received);

// Queues one event of the session (a modem-line change) in `pump`.
void PostPortEvent(Pump& pump, const std::shared_ptr<PortDelivery>& delivery, uint64_t session,
                   SerialEvent event);

}  // namespace kelvane
