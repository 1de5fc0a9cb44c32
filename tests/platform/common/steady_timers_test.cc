// The steady-clock timers that the Windows and test pumps are built on.
#include "platform/common/steady_timers.h"

#include <gtest/gtest.h>


namespace kelvane {
namespace {

using Clock = SteadyTimers::Clock;
using std::chrono::milliseconds;

TEST(SteadyTimersTest, DueTimersTickOnceAndTheEarliestBoundsTheWait) {
  SteadyTimers timers;
  int changes = 0;
  timers.SetOnChanged([&] { ++changes; });
  int fast = 0, slow = 0;
  auto a = timers.Create();
  auto b = timers.Create();
  auto idle = timers.Create();  // enabled with an interval of 0: never due
  a->SetOnTick([&] { ++fast; });
  b->SetOnTick([&] { ++slow; });
  const Clock::time_point start = Clock::now();
  a->SetInterval(10);
  a->SetEnabled(true);
  b->SetInterval(1000);
  b->SetEnabled(true);
  idle->SetEnabled(true);
  EXPECT_EQ(changes, 5);
  ASSERT_TRUE(timers.EarliestDue());
  EXPECT_LT(*timers.EarliestDue(), start + milliseconds(500));

  EXPECT_FALSE(timers.RunDue(start));  // nothing due yet
  // Long after both are due: each ticks once, late periods are not made up.
  EXPECT_TRUE(timers.RunDue(start + milliseconds(5000)));
  EXPECT_EQ(fast, 1);
  EXPECT_EQ(slow, 1);
  EXPECT_EQ(*timers.EarliestDue(), start + milliseconds(5010));

  a->SetEnabled(false);
  b->SetEnabled(false);
  EXPECT_FALSE(timers.EarliestDue());
}

TEST(SteadyTimersTest, AHandlerMayDestroyAnotherTimer) {
  SteadyTimers timers;
  auto first = timers.Create();
  auto second = timers.Create();
  int secondTicks = 0;
  first->SetOnTick([&] { second.reset(); });
  second->SetOnTick([&] { ++secondTicks; });
  for (Timer* timer : {first.get(), second.get()}) {
    timer->SetInterval(1);
    timer->SetEnabled(true);
  }
  EXPECT_TRUE(timers.RunDue(Clock::now() + milliseconds(100)));
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(secondTicks, 0);
}

}  // namespace
}  // namespace kelvane
