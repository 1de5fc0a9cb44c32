// The part both serial ports share: reads to events, the device's loss, the end of an
// opening, the output lines.
#include "platform/common/serial_port_core.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/sim_pump.h"

namespace kelvane {
namespace {

// A device without modem lines to wait on (the watcher ends at once) whose output lines are
// recorded.
class LinesOnly final : public ModemLineDevice {
 public:
  explicit LinesOnly(std::vector<std::string>* set) : set_(set) {}
  ModemWait WaitForChange() override { return ModemWait::kFailed; }
  // The failed reading is what ends the watcher, before it ever waits.
  bool ReadCounters(ModemCounters*) override { return false; }
  void Interrupt() override {}
  bool SetLine(ModemOutputLine line, bool high) override {
    set_->push_back(std::string(line == ModemOutputLine::kRts ? "RTS" : "DTR") +
                    (high ? " high" : " low"));
    return true;
  }

 private:
  // Not owned: this points at the fixture's linesSet_, where the test reads the record after the
  // opening has ended.
  std::vector<std::string>* set_;
};

class SerialPortCoreTest : public ::testing::Test {
 protected:
  SerialPortCoreTest() {
    // Received bytes are logged as they are, other events as code and text, such as "<1010
    // hang-up>". onEvent_ runs after the logging, so a handler that ends the opening still leaves
    // its own event in the list.
    core_.SetOnEvent([this](const SerialEvent& event) {
      events_.push_back(event.commEvent == kCommEvReceive ? event.input
                                                          : "<" + std::to_string(event.commEvent) +
                                                                " " + event.input + ">");
      if (onEvent_) onEvent_();
    });
  }

  void Begin() {
    core_.BeginOpening(kHandle, [this] { ++readableRuns_; },
                       std::make_unique<LinesOnly>(&linesSet_));
  }

  // One read of `bytes`, then the end of the round.
  void Read(const std::string& bytes, const std::string& lost = "") {
    // Take's answer must reach EndReadRound, which also gets the loss text; an empty text means
    // the device is still there. The pump then has to run before events_ is looked at.
    const bool drain = core_.Take(bytes.data(), bytes.size());
    core_.EndReadRound(lost, drain);
    pump_.RunFor(1000);
  }

  static constexpr ReadableHandle kHandle = 7;
  SimPump pump_;
  // Declared after pump_ because it is built on it, and so destroyed before it.
  SerialPortCore core_{pump_};
  std::vector<std::string> events_;
  std::function<void()> onEvent_;
  std::vector<std::string> linesSet_;
  int readableRuns_ = 0;
};

TEST_F(SerialPortCoreTest, EachReadByteIsOneEventAndNulBytesGoOnlyWhenDiscarded) {
  for (bool discard : {false, true}) {
    SerialSettings settings;
    settings.nullDiscard = discard;
    core_.Configure(settings);
    Begin();
    events_.clear();
    // The explicit length keeps the NUL and the "b"; without it the string would stop after "a".
    Read(std::string("a\0b", 3));
    const std::vector<std::string> kept{"a", std::string(1, '\0'), "b"};
    const std::vector<std::string> discarded{"a", "b"};
    EXPECT_EQ(events_, discard ? discarded : kept);
    // Closes this opening so that the next round can configure and begin afresh on the same core.
    core_.EndOpening();
  }
}

TEST_F(SerialPortCoreTest, TheLossComesAfterTheLastBytesAndLastsUntilTheOpeningEnds) {
  core_.Configure(SerialSettings{});
  Begin();
  pump_.SetReadable(kHandle, true);
  pump_.RunFor(1000);
  // Shows that the watch works at first, which gives the zero count after the loss its meaning.
  EXPECT_GT(readableRuns_, 0);
  Read("xy", "hang-up");
  EXPECT_EQ(events_, (std::vector<std::string>{"x", "y", "<1010 hang-up>"}));
  EXPECT_TRUE(core_.DeviceLost());
  // The handle is still set readable here, so a count that stays at zero can come only from the
  // core having dropped its watch.
  readableRuns_ = 0;
  pump_.RunFor(1000);
  EXPECT_EQ(readableRuns_, 0);  // the watch is gone: nothing reads any more
  core_.EndOpening();
  EXPECT_FALSE(core_.DeviceLost());
  Begin();
  EXPECT_FALSE(core_.DeviceLost());
}

TEST_F(SerialPortCoreTest, AHandlerThatEndsTheOpeningHearsNothingMoreOfIt) {
  core_.Configure(SerialSettings{});
  Begin();
  // The opening ends inside the event for "a", when "b" and "c" have already been taken; they must
  // be dropped rather than delivered.
  onEvent_ = [this] { core_.EndOpening(); };
  Read("abc");
  EXPECT_EQ(events_, std::vector<std::string>{"a"});
}

TEST_F(SerialPortCoreTest, OutputLinesAreDrivenOnlyWhileAnOpeningHoldsThem) {
  EXPECT_FALSE(core_.SetLine(ModemOutputLine::kRts, true));
  Begin();
  EXPECT_TRUE(core_.SetLine(ModemOutputLine::kRts, true));
  EXPECT_TRUE(core_.SetLine(ModemOutputLine::kDtr, false));
  core_.EndOpening();
  EXPECT_FALSE(core_.SetLine(ModemOutputLine::kDtr, true));
  // The refused calls before and after the opening left no entry, so they never reached the
  // device.
  EXPECT_EQ(linesSet_, (std::vector<std::string>{"RTS high", "DTR low"}));
}

}  // namespace
}  // namespace kelvane
