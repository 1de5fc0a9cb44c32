// What every serial port does for the receive path, whatever the platform: one suite of tests
// over "a port and its far end", run on each implementation. A platform supplies a line: the
// port under test, the pump its events come through, and the far end that plays the bus.
// Each platform's test file instantiates the suite with its line:
//   INSTANTIATE_TYPED_TEST_SUITE_P(Posix, SerialPortContract, PtyLine);
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/contract/pump_waits.h"
#include "platform/pump.h"
#include "platform/serial_port.h"
#include "support/serial_events.h"

namespace kelvane {

// Bytes 0, 1, ... 255, 0, ... scrambled so that a lost or swapped byte shows.
inline std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 73 + i / 256) & 0xff);
  return bytes;
}

// A port under test joined to a far end. Made once a test; the far end is open from the start.
class SerialLine {
 public:
  // A way the port's opening fails: the change to the line's settings and what the error says.
  struct OpenFailure {
    const char* what;
    std::function<void(SerialSettings&)> change;
    const char* inError;
  };

  virtual ~SerialLine() = default;

  // Empty when the line is there; otherwise why not, and the test is skipped.
  virtual std::string Unavailable() const = 0;
  virtual Pump& pump() = 0;
  virtual std::unique_ptr<SerialPort> MakePort() = 0;
  // Settings that open the port under test at a framing the line can take again and again.
  virtual SerialSettings Settings() const = 0;
  // Plays bytes onto the line: returns once the far end has taken them all.
  virtual bool WriteFarEnd(const std::string& bytes) = 0;
  // What the port sent onto the line, up to size bytes within the timeout.
  virtual std::string ReadFarEnd(size_t size, std::chrono::milliseconds timeout) = 0;
  // Waits, making no pass, until the bytes played so far wait for the pump.
  virtual bool WaitUntilHandedOver() = 0;
  // The processor time this process has used, in seconds.
  virtual double CpuSeconds() const = 0;
  // How many bytes the line holds on its way to the port while no pass takes them.
  virtual size_t BurstSize() const = 0;
  // How long closing an idle port may take at the most.
  virtual std::chrono::milliseconds CloseBound() const = 0;
  // The platform's ways for an opening to fail (devices, framing, parity replacement).
  virtual std::vector<OpenFailure> OpenFailures() const = 0;
  // Checks, where the pump can tell, that the events of a destroyed port left nothing queued.
  virtual void ExpectNothingQueued() {}
};

// A line whose port is a PortType on a pump of its own, opened on COM1 at the given device.
template <typename PumpType, typename PortType>
class SerialLineOf : public SerialLine {
 public:
  Pump& pump() override { return pump_; }
  std::unique_ptr<SerialPort> MakePort() override { return std::make_unique<PortType>(pump_); }

 protected:
  static SerialSettings OnDevice(const std::string& device) {
    SerialSettings settings;
    settings.commPort = 1;
    settings.device = device;
    return settings;
  }

  PumpType pump_;
};

template <typename Line>
class SerialPortContract : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = line_.Unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    settings_ = line_.Settings();
    port_ = line_.MakePort();
    port_->SetOnEvent([this](const SerialEvent& event) { events_.push_back(event); });
  }

  void TearDown() override {
    if (port_) port_->Close();
  }

  ::testing::AssertionResult OpenPort() { return test::ConfigureAndOpen(*port_, settings_); }
  std::string Received() const { return test::ReceivedBytes(events_); }

  bool PumpUntilReceived(size_t count,
                         std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
    return PassUntilDone(line_.pump(), [&] { return events_.size() >= count; }, timeout);
  }

  // Every event so far is one received byte.
  void ExpectOneByteEach() const {
    for (size_t i = 0; i < events_.size(); ++i) {
      ASSERT_EQ(events_[i].commEvent, kCommEvReceive) << "event " << i;
      ASSERT_EQ(events_[i].input.size(), 1u) << "event " << i;
    }
  }

  Line line_;
  SerialSettings settings_;
  std::unique_ptr<SerialPort> port_;
  std::vector<SerialEvent> events_;
};

TYPED_TEST_SUITE_P(SerialPortContract);

TYPED_TEST_P(SerialPortContract, BytesOfOneWriteArriveAsSeparateEventsInOrder) {
  ASSERT_TRUE(this->OpenPort());
  const std::string bytes("\x00\xff\x41\x50\x04\x68\x32\x11\x1F", 9);
  ASSERT_TRUE(this->line_.WriteFarEnd(bytes));
  ASSERT_TRUE(this->PumpUntilReceived(bytes.size()));
  ASSERT_EQ(this->events_.size(), bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    EXPECT_EQ(this->events_[i].commEvent, kCommEvReceive);
    ASSERT_EQ(this->events_[i].input.size(), 1u) << "event " << i;
    EXPECT_EQ(this->events_[i].input[0], bytes[i]) << "event " << i;
  }
}

TYPED_TEST_P(SerialPortContract, ControlCharactersPassUntranslated) {
  ASSERT_TRUE(this->OpenPort());
  // Characters a cooked terminal would act on: CR, LF, XOFF, XON, interrupt, EOF, erase.
  const std::string bytes("\r\n\x13\x11\x03\x04\x7f\x1a\x00", 9);
  ASSERT_TRUE(this->line_.WriteFarEnd(bytes));
  ASSERT_TRUE(this->PumpUntilReceived(bytes.size()));
  EXPECT_EQ(this->Received(), bytes);
  EXPECT_EQ(this->line_.ReadFarEnd(1, std::chrono::milliseconds(50)), "")
      << "nothing echoed back onto the bus";
}

TYPED_TEST_P(SerialPortContract, EveryByteValuePassesUntranslated) {
  ASSERT_TRUE(this->OpenPort());
  std::string all(256, '\0');
  for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<char>(i);
  ASSERT_TRUE(this->line_.WriteFarEnd(all));
  ASSERT_TRUE(this->PumpUntilReceived(all.size()));
  this->ExpectOneByteEach();
  EXPECT_EQ(this->Received(), all);
}

TYPED_TEST_P(SerialPortContract, ALargeBurstArrivesCompleteWhileTheUserInterfaceIsBusy) {
  ASSERT_TRUE(this->OpenPort());
  const std::string bytes = Pattern(this->line_.BurstSize());
  // The user-interface thread makes no pass while the whole burst comes in.
  ASSERT_TRUE(this->line_.WriteFarEnd(bytes));
  ASSERT_TRUE(this->line_.WaitUntilHandedOver());
  ASSERT_TRUE(this->PumpUntilReceived(bytes.size(), std::chrono::milliseconds(20000)));
  EXPECT_EQ(this->events_.size(), bytes.size());
  EXPECT_EQ(this->Received(), bytes);
  this->ExpectOneByteEach();
}

TYPED_TEST_P(SerialPortContract, NestedPassesKeepTheOrder) {
  // The handler of the first byte waits in passes of its own, as a transmit wait does; the
  // bytes after it are handled inside that wait, still in order.
  const std::string rest = Pattern(300);
  this->port_->SetOnEvent([&](const SerialEvent& event) {
    this->events_.push_back(event);
    if (this->events_.size() == 1) {
      PassUntilDone(this->line_.pump(), [&] { return this->events_.size() > rest.size(); },
                    std::chrono::milliseconds(10000));
    }
  });
  ASSERT_TRUE(this->OpenPort());
  ASSERT_TRUE(this->line_.WriteFarEnd("a"));
  ASSERT_TRUE(this->line_.WaitUntilHandedOver());
  bool written = false;
  std::thread bus([&] { written = this->line_.WriteFarEnd(rest); });
  ASSERT_TRUE(this->PumpUntilReceived(1 + rest.size()));
  bus.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(this->Received(), "a" + rest);
}

TYPED_TEST_P(SerialPortContract, NulBytesAreDroppedOnlyWhenAsked) {
  this->settings_.nullDiscard = true;
  ASSERT_TRUE(this->OpenPort());
  ASSERT_TRUE(this->line_.WriteFarEnd(std::string("\x00x\x00y" "a\0b\0\0c", 10)));
  ASSERT_TRUE(this->PumpUntilReceived(5));
  EXPECT_EQ(this->Received(), "xyabc");
  // The dropped bytes make no events of their own, later either.
  PassFor(this->line_.pump(), std::chrono::milliseconds(100));
  EXPECT_EQ(this->events_.size(), 5u);
}

TYPED_TEST_P(SerialPortContract, WrittenBytesReachTheBusByteForByte) {
  ASSERT_TRUE(this->OpenPort());
  const std::string reply("\x68\x04\x00\xff\x0a\x0d\x11\x13" "\x18\x04\x68\x02\x00\x76", 14);
  EXPECT_TRUE(this->port_->Write(reply));
  EXPECT_EQ(this->line_.ReadFarEnd(reply.size(), std::chrono::milliseconds(5000)), reply);
  EXPECT_TRUE(this->port_->Write(""));
}

TYPED_TEST_P(SerialPortContract, AWriteLargerThanTheOutputQueueIsWrittenWhole) {
  ASSERT_TRUE(this->OpenPort());
  // Far more than the line's output queue: the write has to wait for room repeatedly.
  const std::string bytes = Pattern(60000);
  std::string seen;
  std::thread bus(
      [&] { seen = this->line_.ReadFarEnd(bytes.size(), std::chrono::milliseconds(20000)); });
  EXPECT_TRUE(this->port_->Write(bytes));
  bus.join();
  EXPECT_EQ(seen.size(), bytes.size());
  EXPECT_TRUE(seen == bytes);
}

TYPED_TEST_P(SerialPortContract, ASecondOpenOfTheSameDeviceFails) {
  ASSERT_TRUE(this->OpenPort());
  std::unique_ptr<SerialPort> second = this->line_.MakePort();
  second->Configure(this->settings_);
  std::string error;
  EXPECT_FALSE(second->Open(&error));
  EXPECT_FALSE(second->IsOpen());
  EXPECT_NE(error.find(this->port_->DeviceName()), std::string::npos) << error;
  EXPECT_NE(error.find("in use"), std::string::npos) << error;
  // Once the first lets go, the device can be opened again.
  this->port_->Close();
  EXPECT_TRUE(second->Open(&error)) << error;
  second->Close();
}

TYPED_TEST_P(SerialPortContract, OpenFailuresAreReportedAndLeaveThePortClosed) {
  for (const SerialLine::OpenFailure& c : this->line_.OpenFailures()) {
    SerialSettings settings = this->settings_;
    c.change(settings);
    std::unique_ptr<SerialPort> port = this->line_.MakePort();
    port->Configure(settings);
    std::string error;
    EXPECT_FALSE(port->Open(&error)) << c.what;
    EXPECT_FALSE(port->IsOpen()) << c.what;
    EXPECT_NE(error.find(c.inError), std::string::npos) << c.what << ": " << error;
  }
  // A failed open leaves the device free for the next one.
  ASSERT_TRUE(this->OpenPort());
}

TYPED_TEST_P(SerialPortContract, AnUnconfiguredPortDoesNotOpen) {
  std::string error;
  EXPECT_FALSE(this->port_->IsConfigured());
  EXPECT_FALSE(this->port_->Open(&error));
  EXPECT_EQ(error, "the serial port is not configured");
  SerialSettings noPort;  // COM0 and no device path
  this->port_->Configure(noPort);
  EXPECT_TRUE(this->port_->IsConfigured());
  error.clear();
  EXPECT_FALSE(this->port_->Open(&error));
  EXPECT_NE(error.find("COM0"), std::string::npos) << error;
}

TYPED_TEST_P(SerialPortContract, AClosedPortRefusesWritesAndLinesAndCanBeClosedAgain) {
  EXPECT_FALSE(this->port_->Write("x"));
  EXPECT_FALSE(this->port_->SetRts(true));
  EXPECT_FALSE(this->port_->SetDtr(false));
  this->port_->Close();
  ASSERT_TRUE(this->OpenPort());
  this->port_->Close();
  EXPECT_FALSE(this->port_->IsOpen());
  EXPECT_FALSE(this->port_->Write("x"));
  EXPECT_FALSE(this->port_->SetRts(true));
  EXPECT_FALSE(this->port_->SetDtr(true));
  this->port_->Close();
  std::string error;
  EXPECT_TRUE(this->port_->Open(&error)) << error;  // and opens again
  EXPECT_TRUE(this->port_->Open(&error)) << "opening an open port does nothing";
  this->port_->Close();
  this->port_->Close();
  EXPECT_FALSE(this->port_->IsOpen());
  EXPECT_FALSE(this->port_->Write("x"));
}

TYPED_TEST_P(SerialPortContract, OutputLinesFailCleanlyWithoutModemLines) {
  ASSERT_TRUE(this->OpenPort());
  // The line has no RTS or DTR: the calls say so instead of claiming success.
  EXPECT_FALSE(this->port_->SetRts(true));
  EXPECT_FALSE(this->port_->SetDtr(false));
  // The port itself carries on, both ways.
  EXPECT_TRUE(this->port_->Write("still fine"));
  EXPECT_EQ(this->line_.ReadFarEnd(10, std::chrono::milliseconds(5000)), "still fine");
  ASSERT_TRUE(this->line_.WriteFarEnd("ok"));
  ASSERT_TRUE(this->PumpUntilReceived(2));
  EXPECT_EQ(this->Received(), "ok");
}

TYPED_TEST_P(SerialPortContract, BytesFromBeforeTheOpeningAndEventsNotHandledBeforeCloseAreDropped) {
  ASSERT_TRUE(this->line_.WriteFarEnd("early"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(this->OpenPort());
  ASSERT_TRUE(this->line_.WriteFarEnd("old"));
  ASSERT_TRUE(this->line_.WaitUntilHandedOver());
  this->port_->Close();
  this->line_.pump().Pass();
  EXPECT_TRUE(this->events_.empty());
  ASSERT_TRUE(this->OpenPort());
  ASSERT_TRUE(this->line_.WriteFarEnd("new"));
  ASSERT_TRUE(this->PumpUntilReceived(3));
  EXPECT_EQ(this->Received(), "new");
}

TYPED_TEST_P(SerialPortContract, EventsQueuedWhenThePortIsDestroyedAreHarmless) {
  int handled = 0;
  {
    std::unique_ptr<SerialPort> port = this->line_.MakePort();
    port->SetOnEvent([&](const SerialEvent&) { ++handled; });
    port->Configure(this->settings_);
    std::string error;
    ASSERT_TRUE(port->Open(&error)) << error;
    ASSERT_TRUE(this->line_.WriteFarEnd("gone"));
    ASSERT_TRUE(this->line_.WaitUntilHandedOver());
  }
  this->line_.pump().Pass();  // must not reach the destroyed port or its handler
  EXPECT_EQ(handled, 0);
  this->line_.ExpectNothingQueued();
}

TYPED_TEST_P(SerialPortContract, AnIdleOpenPortUsesNoProcessorTime) {
  ASSERT_TRUE(this->OpenPort());
  const double before = this->line_.CpuSeconds();
  PassFor(this->line_.pump(), std::chrono::milliseconds(1000));
  const double used = this->line_.CpuSeconds() - before;
  std::printf("idle open port: %.2f ms of processor time in 1 s\n", used * 1000);
  EXPECT_LT(used, 0.05);
  EXPECT_TRUE(this->events_.empty());
}

TYPED_TEST_P(SerialPortContract, CloseIsPromptWhileTheReaderWaits) {
  ASSERT_TRUE(this->OpenPort());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto start = std::chrono::steady_clock::now();
  this->port_->Close();
  const auto took = std::chrono::steady_clock::now() - start;
  std::printf("close of an idle port: %.2f ms\n",
              std::chrono::duration<double, std::milli>(took).count());
  EXPECT_LT(took, this->line_.CloseBound());
  EXPECT_FALSE(this->port_->IsOpen());
}

REGISTER_TYPED_TEST_SUITE_P(SerialPortContract, BytesOfOneWriteArriveAsSeparateEventsInOrder,
                            ControlCharactersPassUntranslated, EveryByteValuePassesUntranslated,
                            ALargeBurstArrivesCompleteWhileTheUserInterfaceIsBusy,
                            NestedPassesKeepTheOrder, NulBytesAreDroppedOnlyWhenAsked,
                            WrittenBytesReachTheBusByteForByte,
                            AWriteLargerThanTheOutputQueueIsWrittenWhole,
                            ASecondOpenOfTheSameDeviceFails,
                            OpenFailuresAreReportedAndLeaveThePortClosed,
                            AnUnconfiguredPortDoesNotOpen,
                            AClosedPortRefusesWritesAndLinesAndCanBeClosedAgain,
                            OutputLinesFailCleanlyWithoutModemLines,
                            BytesFromBeforeTheOpeningAndEventsNotHandledBeforeCloseAreDropped,
                            EventsQueuedWhenThePortIsDestroyedAreHarmless,
                            AnIdleOpenPortUsesNoProcessorTime, CloseIsPromptWhileTheReaderWaits);

}  // namespace kelvane
