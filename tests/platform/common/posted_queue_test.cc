// The posted queue that the Windows and test pumps are built on.
#include "platform/common/posted_queue.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvane {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(PostedQueueTest, ARunTakesWhatWasQueuedAndANestedRunContinuesInOrder) {
  PostedQueue queue;
  std::string order;
  queue.Push([&] {
    order += "a";
    queue.RunQueued();  // a nested pass goes on with b and c
  });
  queue.Push([&] { order += "b"; });
  queue.Push([&] { order += "c"; });
  queue.RunQueued();
  EXPECT_EQ(order, "abc");
  EXPECT_EQ(queue.Size(), 0u);

  queue.Push([&] {
    order += "d";
    queue.Push([&] { order += "e"; });  // waits for the next run
  });
  queue.RunQueued();
  EXPECT_EQ(order, "abcd");
  EXPECT_TRUE(queue.WaitFor(1, Clock::now()));
  EXPECT_FALSE(queue.WaitFor(2, Clock::now() + milliseconds(10)));
  queue.RunQueued();
  EXPECT_EQ(order, "abcde");
}

}  // namespace
}  // namespace kelvane
