// What every platform's stop requests do for the program, whatever the system says "stop"
// with (a signal, a console's Ctrl+C, a test's request): one suite run on each
// implementation. A platform supplies a subject: its pump, its stop requests, and its own
// means of making a request. Each platform's test file instantiates the suite with its
// subject:
//   INSTANTIATE_TYPED_TEST_SUITE_P(Posix, StopRequestsContract, PosixStops);
// Where only one can be started in a process (a signal or console handler is the process's
// own), the platform instantiates OneStopWatcherContract too.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/pump.h"
#include "platform/stop_requests.h"

namespace kelvane {

// The stop requests of one platform and a pump they post to. Made once a test.
class StopRequestsSubject {
 public:
  virtual ~StopRequestsSubject() = default;
  virtual Pump& pump() = 0;
  virtual std::unique_ptr<StopRequests> Make() = 0;
  // The kinds of request the system makes, in an order that repeats one of them.
  virtual std::vector<int> Kinds() const = 0;
  // Makes a request of `kind`, as the system does, to the started `requests`.
  virtual void Request(StopRequests& requests, int kind) = 0;
  // Waits, making no pass, until what the request posts waits for the pump.
  virtual bool WaitUntilPosted() = 0;
};

template <typename Subject>
class StopRequestsContract : public ::testing::Test {
 protected:
  Subject subject_;
};

TYPED_TEST_SUITE_P(StopRequestsContract);

TYPED_TEST_P(StopRequestsContract, EachRequestPostsTheCallableOnceToRunInAPass) {
  std::unique_ptr<StopRequests> requests = this->subject_.Make();
  int calls = 0;
  std::string error;
  ASSERT_TRUE(requests->Start(this->subject_.pump(), [&] { ++calls; }, &error)) << error;
  int expected = 0;
  for (int kind : this->subject_.Kinds()) {
    this->subject_.Request(*requests, kind);
    ASSERT_TRUE(this->subject_.WaitUntilPosted()) << "request " << kind;
    EXPECT_EQ(calls, expected) << "the callable runs in a pass, not where the request came";
    this->subject_.pump().Pass();
    ++expected;
    EXPECT_EQ(calls, expected) << "request " << kind;
  }
  requests->Stop();  // every post it would make is made
  this->subject_.pump().Pass();
  EXPECT_EQ(calls, expected);
}

REGISTER_TYPED_TEST_SUITE_P(StopRequestsContract, EachRequestPostsTheCallableOnceToRunInAPass);

// Where one process holds one watcher at a time. The subject says too how a start is refused:
// AlreadyStartedError() for a second start of the same, AnotherStartedError() for another's.
template <typename Subject>
class OneStopWatcherContract : public StopRequestsContract<Subject> {};

TYPED_TEST_SUITE_P(OneStopWatcherContract);

TYPED_TEST_P(OneStopWatcherContract, OnlyOneRunsAtATimeAndStopFreesTheSlot) {
  Pump& pump = this->subject_.pump();
  std::unique_ptr<StopRequests> first = this->subject_.Make();
  std::unique_ptr<StopRequests> second = this->subject_.Make();
  std::string error;
  ASSERT_TRUE(first->Start(pump, [] {}, &error)) << error;
  EXPECT_FALSE(first->Start(pump, [] {}, &error));
  EXPECT_EQ(error, this->subject_.AlreadyStartedError());
  error.clear();
  EXPECT_FALSE(second->Start(pump, [] {}, &error));
  EXPECT_EQ(error, this->subject_.AnotherStartedError());
  first->Stop();
  first->Stop();  // a second Stop does nothing
  int calls = 0;
  ASSERT_TRUE(second->Start(pump, [&] { ++calls; }, &error)) << error;
  this->subject_.Request(*second, this->subject_.Kinds().front());
  ASSERT_TRUE(this->subject_.WaitUntilPosted());
  pump.Pass();
  EXPECT_EQ(calls, 1);
}

REGISTER_TYPED_TEST_SUITE_P(OneStopWatcherContract, OnlyOneRunsAtATimeAndStopFreesTheSlot);

}  // namespace kelvane
