// The bounded receive queue between a reader thread and the user-interface thread: order,
// one queued drain at most, delivery inside nested pump passes, and the overflow episodes.
#include "platform/common/receive_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace kelvane {
namespace {

// A pump queue of drains and what was delivered, in order ("a" for a byte, "!12" for a gap
// of 12 bytes, "=15" for the end of an episode that lost 15 in all).
class ReceiveBufferTest : public ::testing::Test {
 protected:
  explicit ReceiveBufferTest(size_t capacity = 64) : buffer_(capacity) {}

  void Append(const std::string& bytes) {
    if (buffer_.Append(bytes)) QueueDrain();
  }
  void QueueDrain() { queue_.push_back([this] { Drain(); }); }
  void Drain() {
    buffer_.Drain([this] { QueueDrain(); },
                  [this](const SerialEvent& event) {
                    if (event.commEvent == kCommEvRxOver && event.lost > 0) {
                      seen_.push_back("!" + std::to_string(event.lost));
                    } else if (event.commEvent == kCommEvRxOver) {
                      seen_.push_back("=" + std::to_string(event.episodeLost));
                    } else {
                      seen_.push_back(event.input);
                    }
                    if (onEvent_) onEvent_(event);
                  });
  }
  // One pass: runs the drains queued before it.
  void Pass() {
    std::deque<std::function<void()>> now;
    now.swap(queue_);
    for (auto& f : now) f();
  }
  void RunAll() {
    while (!queue_.empty()) Pass();
  }

  ReceiveBuffer buffer_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::string> seen_;
  std::function<void(const SerialEvent&)> onEvent_;
};

TEST_F(ReceiveBufferTest, EveryByteInOrderWithOneQueuedDrainAtMost) {
  Append("ab");
  Append("c");
  Append("de");
  EXPECT_EQ(queue_.size(), 1u);  // one hand-over was enough for three reads
  RunAll();
  EXPECT_EQ(seen_, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  Append("f");
  EXPECT_EQ(queue_.size(), 1u);
  RunAll();
  EXPECT_EQ(seen_.back(), "f");
}

// A handler that makes pump passes of its own (a reply waiting for the bus) receives the
// following bytes inside them, as it would with one event per byte.
TEST_F(ReceiveBufferTest, AHandlerThatPassesThePumpReceivesTheNextBytesInside) {
  std::vector<std::string> nested;
  onEvent_ = [&](const SerialEvent& event) {
    if (event.input == "a") {
      Append("xy");  // arriving during the wait
      Pass();
      Pass();
      nested = seen_;
    }
  };
  Append("abc");
  RunAll();
  EXPECT_EQ(nested, (std::vector<std::string>{"a", "b", "c", "x", "y"}));
  EXPECT_EQ(seen_, nested);
}

class SmallReceiveBufferTest : public ReceiveBufferTest {
 protected:
  SmallReceiveBufferTest() : ReceiveBufferTest(8) {}
};

TEST_F(SmallReceiveBufferTest, OverflowDropsTheOldestAndSaysHowManyBeforeTheNextByte) {
  Append("0123456789");  // 10 into 8: the two oldest go
  Append("ABCD");        // 4 more: 4 more go
  RunAll();
  EXPECT_EQ(seen_, (std::vector<std::string>{"!6", "6", "7", "8", "9", "A", "B", "C", "D", "=6"}));
  EXPECT_EQ(buffer_.DroppedTotal(), 6u);

  // Caught up, so the next loss begins a new episode, which ends with the total of its gaps.
  seen_.clear();
  onEvent_ = [&](const SerialEvent& event) {
    if (event.input == "s") Append("0123456789");  // while t to z still wait: 2 lost
  };
  Append("ijklmnopqrstuvwxyz");  // 18 into 8: 10 lost
  RunAll();
  EXPECT_EQ(seen_, (std::vector<std::string>{"!10", "s", "t", "u", "v", "w", "x", "y", "z", "!2",
                                             "2", "3", "4", "5", "6", "7", "8", "9", "=12"}));
}

TEST_F(ReceiveBufferTest, AFloodIsDeliveredInPiecesSoThatOtherEventsGetTheirTurn) {
  ReceiveBuffer big(1 << 16);
  int delivered = 0;
  int drains = 0;
  std::function<void()> drain;
  std::deque<std::function<void()>> queue;
  drain = [&] {
    ++drains;
    big.Drain([&] { queue.push_back(drain); }, [&](const SerialEvent&) { ++delivered; });
  };
  if (big.Append(std::string(10000, 'x'))) queue.push_back(drain);
  while (!queue.empty()) {
    auto next = queue.front();
    queue.pop_front();
    next();
  }
  EXPECT_EQ(delivered, 10000);
  EXPECT_GE(drains, 3);  // 4,096 events at most in one drain
}

}  // namespace
}  // namespace kelvane
