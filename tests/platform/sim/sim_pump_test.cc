// The simulated pump's contract, on which every behavioural test rests: the pump suite of
// every platform, and the simulated pump's own virtual time per pass, the desktop-timer rules
// to the microsecond and scheduled events.
#include "platform/sim/sim_pump.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/contract/pump_contract.h"
#include "platform/sim/sim_serial_port.h"

namespace kelvane {
namespace {

// The simulated pump, whose handles are raised and lowered by hand.
class SimPumpSubject : public PumpSubject {
 public:
  class Handle : public ReadableSource {
   public:
    Handle(SimPump& pump, ReadableHandle handle) : pump_(pump), handle_(handle) {}
    ReadableHandle handle() const override { return handle_; }
    void Raise() override { pump_.SetReadable(handle_, true); }
    void Lower() override { pump_.SetReadable(handle_, false); }

   private:
    SimPump& pump_;
    ReadableHandle handle_;
  };

  Pump& pump() override { return pump_; }
  std::unique_ptr<ReadableSource> MakeReadable() override {
    return std::make_unique<Handle>(pump_, ++lastHandle_);
  }

 private:
  SimPump pump_{10};
  ReadableHandle lastHandle_ = 100;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Sim, PumpContract, SimPumpSubject);

TEST(SimPumpTest, TimerContract) {
  SimPump pump(10);
  auto timer = pump.CreateTimer("t");
  int ticks = 0;
  timer->SetOnTick([&] { ++ticks; });

  timer->SetEnabled(true);  // interval 0: never ticks
  pump.RunFor(10'000);
  EXPECT_EQ(ticks, 0);

  timer->SetInterval(5);  // setting the interval while enabled starts a full period
  pump.RunFor(4'990);
  EXPECT_EQ(ticks, 0);
  pump.RunFor(10);
  EXPECT_EQ(ticks, 1);

  pump.RunFor(3'000);
  timer->SetEnabled(false);
  timer->SetEnabled(true);  // re-enabling restarts the period
  pump.RunFor(4'990);
  EXPECT_EQ(ticks, 1);
  pump.RunFor(10);
  EXPECT_EQ(ticks, 2);

  timer->SetEnabled(false);
  pump.RunFor(100'000);
  EXPECT_EQ(ticks, 2);
}

TEST(SimPumpTest, LatePeriodsAreNotQueuedUp) {
  // Each pass takes 10 ms, ten periods of a 1 ms timer: it still ticks once a pass.
  SimPump pump(10'000);
  auto timer = pump.CreateTimer("t");
  int ticks = 0;
  timer->SetInterval(1);
  timer->SetOnTick([&] { ++ticks; });
  timer->SetEnabled(true);
  for (int i = 0; i < 5; ++i) pump.Pass();
  EXPECT_EQ(ticks, 5);
}

TEST(SimPumpTest, EachPassAdvancesTheClockByTheQuantum) {
  SimPump pump(7);
  for (int i = 0; i < 5; ++i) pump.Pass();
  EXPECT_EQ(pump.NowUs(), 35);
  EXPECT_EQ(pump.PassCount(), 5);
}

TEST(SimPumpTest, RunUntilSkipsIdleTimeButKeepsEventsInOrder) {
  SimPump pump(10);
  std::vector<int64_t> seen;
  pump.ScheduleAt(3'600'000'000, [&] { seen.push_back(pump.NowUs()); });
  pump.ScheduleAt(1'000, [&] { seen.push_back(pump.NowUs()); });
  pump.RunUntil(3'600'000'010);
  EXPECT_EQ(seen, (std::vector<int64_t>{1'000, 3'600'000'000}));
  EXPECT_LT(pump.PassCount(), 10);
}

TEST(SimSerialPortTest, BytesArriveAsOneEventEachWhileOpen) {
  SimPump pump(10);
  SimSerialPort port(pump);
  std::string received;
  int events = 0;
  port.SetOnEvent([&](const SerialEvent& event) {
    ++events;
    received += event.input;
  });
  port.ScheduleBytes(100, "lost");  // the port is closed then
  pump.RunFor(200);
  port.Configure(SerialSettings{});
  ASSERT_TRUE(port.Open(nullptr));
  port.ScheduleBytes(300, std::string("\x00\xFF\x41", 3));
  pump.RunFor(200);
  EXPECT_EQ(events, 3);
  EXPECT_EQ(received, std::string("\x00\xFF\x41", 3));
  EXPECT_TRUE(port.Write("ab"));
  port.Close();
  EXPECT_FALSE(port.Write("cd"));
  EXPECT_EQ(port.Written(), std::vector<std::string>{"ab"});
}

TEST(SimPumpTest, ReadableHandlesRunTheirHandlersWhileRaised) {
  SimPump pump(10);
  std::vector<std::string> ran;
  int first = 0;
  first = pump.WatchReadable(7, [&] {
    ran.push_back("7");
    pump.SetReadable(7, false);  // the handler takes what made it readable
  });
  int second = pump.WatchReadable(8, [&] {
    ran.push_back("8");
    pump.UnwatchReadable(second);  // leaves it raised, ends its own watch
    pump.UnwatchReadable(first);   // and the other's
  });
  pump.Post([&] { ran.push_back("posted"); });
  pump.SetReadable(7, true);
  pump.Pass();
  EXPECT_EQ(ran, (std::vector<std::string>{"posted", "7"}));
  pump.Pass();
  EXPECT_EQ(ran.size(), 2u) << "lowered: not run again";

  // A raised handle is work: the idle time before a far timer is not skipped past it.
  auto timer = pump.CreateTimer("far");
  timer->SetInterval(1000);
  timer->SetEnabled(true);
  pump.SetReadable(8, true);
  pump.SetReadable(7, true);
  const int64_t before = pump.NowUs();
  pump.PassUntil(before + 500'000);
  EXPECT_EQ(pump.NowUs(), before + pump.QuantumUs());
  EXPECT_EQ(ran, (std::vector<std::string>{"posted", "7", "7", "8"}));
  pump.PassUntil(before + 500'000);
  EXPECT_EQ(ran.size(), 4u) << "both watches ended";
  EXPECT_GE(pump.NowUs(), before + 500'000 - pump.QuantumUs());
}

}  // namespace
}  // namespace kelvane
