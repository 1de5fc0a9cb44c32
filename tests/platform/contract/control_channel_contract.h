// What every control channel and its client do for kelvane --send and the scripts, whatever
// carries the lines (a socket, a named pipe): one suite run on each implementation. A
// platform supplies a subject: its pump, a channel and a client at one address of the
// test's own, and what its client says when nothing serves there. Each platform's test file
// instantiates the suite with its subject:
//   INSTANTIATE_TYPED_TEST_SUITE_P(Posix, ControlChannelContract, UnixSocketPlace);
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/contract/pump_waits.h"
#include "platform/control_channel.h"
#include "platform/pump.h"

namespace kelvane {

// One address on the platform's channel. Made once a test.
class ControlPlace {
 public:
  virtual ~ControlPlace() = default;
  virtual Pump& pump() = 0;
  virtual std::string Address() const = 0;
  // A channel to be served at the address.
  virtual std::unique_ptr<ControlChannel> MakeChannel() = 0;
  // A client that asks at the address and waits up to timeoutMs for the answer.
  virtual std::unique_ptr<ControlClient> MakeClient(int timeoutMs) = 0;
  // What the client's reply says when nothing serves at the address.
  virtual std::string NoKelvaneText() const = 0;
};

template <typename Place>
class ControlChannelContract : public ::testing::Test {
 protected:
  // Starts serving on `channel`, every request answered "ok REQUEST" on the pump's thread.
  ::testing::AssertionResult Serve(ControlChannel& channel) {
    std::string error;
    const bool started = channel.Start(
        [this](const std::string& request, ControlAnswer answer) {
          if (std::this_thread::get_id() != pumpThread_) ++answeredElsewhere_;
          answer("ok " + request);
        },
        &error);
    if (started) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << error;
  }

  // Asks from a thread of its own while this thread passes the pump.
  ControlReply AskWhileServing(const std::string& request) {
    ControlReply reply;
    std::atomic<bool> done{false};
    std::thread asking([&] {
      reply = place_.MakeClient(10'000)->Ask(request);
      done = true;
    });
    const bool ended =
        PassUntilDone(place_.pump(), [&] { return done.load(); }, std::chrono::seconds(60));
    asking.join();
    EXPECT_TRUE(ended) << "no reply to " << request;
    return reply;
  }

  Place place_;
  const std::thread::id pumpThread_ = std::this_thread::get_id();
  int answeredElsewhere_ = 0;
};

TYPED_TEST_SUITE_P(ControlChannelContract);

TYPED_TEST_P(ControlChannelContract, ARequestIsAnsweredOnThePumpsThreadAndTheClientGetsTheAnswer) {
  std::unique_ptr<ControlChannel> channel = this->place_.MakeChannel();
  ASSERT_TRUE(this->Serve(*channel));
  EXPECT_EQ(channel->Address(), this->place_.Address());
  for (const std::string request : {"send 18 04 FF 02 01 E0", "name Announce"}) {
    const ControlReply reply = this->AskWhileServing(request);
    EXPECT_EQ(reply.kind, ControlReply::Kind::kAnswered) << reply.text;
    EXPECT_EQ(reply.text, "ok " + request);
  }
  EXPECT_EQ(this->answeredElsewhere_, 0);
  channel->Stop();
}

TYPED_TEST_P(ControlChannelContract, ASecondServerIsRefusedAndTheAddressGoesWithTheFirst) {
  std::unique_ptr<ControlChannel> first = this->place_.MakeChannel();
  ASSERT_TRUE(this->Serve(*first));
  std::unique_ptr<ControlChannel> second = this->place_.MakeChannel();
  std::string error;
  EXPECT_FALSE(second->Start([](const std::string&, ControlAnswer) {}, &error));
  EXPECT_EQ(error, "another Kelvane of this user serves " + this->place_.Address() + " already");
  second->Stop();  // the refused one takes nothing of the first's with it
  EXPECT_EQ(this->AskWhileServing("still the first").text, "ok still the first");

  first->Stop();
  const ControlReply reply = this->place_.MakeClient(10'000)->Ask("anyone");
  EXPECT_EQ(reply.kind, ControlReply::Kind::kNoKelvane);
  EXPECT_EQ(reply.text, this->place_.NoKelvaneText());
  // Served again once the first has gone.
  ASSERT_TRUE(this->Serve(*second));
  EXPECT_EQ(this->AskWhileServing("again").text, "ok again");
  second->Stop();
}

REGISTER_TYPED_TEST_SUITE_P(ControlChannelContract,
                            ARequestIsAnsweredOnThePumpsThreadAndTheClientGetsTheAnswer,
                            ASecondServerIsRefusedAndTheAddressGoesWithTheFirst);

}  // namespace kelvane
