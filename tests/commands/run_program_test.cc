// The program's tail as both mains run it, on the simulated platform: the unreadable INI,
// --check, the stop requests, the control channel, and the listening commands' ends.
#include "commands/run_program.h"

#include <gmock/gmock.h>

#include <sstream>

#include "platform/sim/sim_control_channel.h"
#include "platform/sim/sim_stop_requests.h"
#include "support/kelvane_fixture.h"

namespace kelvane {
namespace {

using ::testing::HasSubstr;

// A complete configuration, on the simulated platform only.
constexpr char kIni[] =
    "[Settings]\nComPort=2\nInterMsgDelay=25\nIBusIdleTime=4\nUrgentReboot=Reboot\n"
    "AppForceForeground=Raise\nSwitchedLine=1\nProcessEvents=True\n"
    "[IBusIdsDefine]\nVolume=3\nReboot=9\nRaise=8\nIdle=1\n"
    "[ID:Volume]\nMsgTemplate=50046832111F\nParse=True\n";

// The program owns the channel it is handed; this one lends it a channel the test keeps.
class ForwardingChannel : public ControlChannel {
 public:
  explicit ForwardingChannel(ControlChannel& to) : to_(to) {}
  bool Start(ControlRequestHandler onRequest, std::string* error) override {
    return to_.Start(std::move(onRequest), error);
  }
  void Stop() override { to_.Stop(); }
  std::string Address() const override { return to_.Address(); }

 private:
  // Not owned. The channel must outlive the program that destroys this wrapper, so that a test can
  // still read its counters after the run.
  ControlChannel& to_;
};

class RunProgramTest : public KelvaneFixture {
 protected:
  // Built anew for each run, so an openControl_ assigned just before the run is the one used. The
  // streams and the stop requests go in by address and are shared by all runs of a test: what one
  // run prints is still there in the next.
  ProgramParts Parts() {
    return ProgramParts{sim_.Seams(), &sim_.files, &stops_, "signals", openControl_, &out_, &err_};
  }

  // Runs the window program on `ini`; the exit status, also of a program that ended through
  // Process::EndProgram.
  int Run(const CommandLine& line, const IniChoice& ini) {
    ProgramParts parts = Parts();
    // On the simulated platform the program's end arrives as an exception, so the test process
    // survives it. Both ways out give one status, and the tests need not know which was taken.
    try {
      return RunProgram(line, ini, parts);
    } catch (const ProgramEnded& ended) {
      return ended.status;
    }
  }

  // Runs a listening command with the port's device named on the command line.
  int Listen(CommandLine line, const IniChoice& ini) {
    // The command line is taken by value, so the device set here does not reach the caller's copy.
    line.devicePath = "/dev/ttyUSB0";
    ProgramParts parts = Parts();
    return RunListeningProgram(line, ini, parts);
  }

  // `action` at `ms` milliseconds of virtual time from now.
  void At(int64_t ms, std::function<void()> action) {
    // The pump counts microseconds: 500 ms becomes 500'000 past its present time. Counting from
    // now lets a loop schedule its next run the same way after the clock has moved on.
    sim_.pump.ScheduleAt(sim_.pump.NowUs() + ms * 1000, std::move(action));
  }

  // An empty reason beside the path means that the file can be read; the tests of failure put a
  // text such as "Permission denied" there.
  IniChoice Readable() { return IniChoice{iniPath_, ""}; }

  SimStopRequests stops_;
  // Left empty, the program gets no way to open a control channel and says nothing about it, as
  // the stop request test shows by expecting an empty err_.
  std::function<std::unique_ptr<ControlChannel>(std::string*)> openControl_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(RunProgramTest, AnUnreadableIniEndsTheProgramAsAConfigurationErrorDoes) {
  CommandLine check;
  check.check = true;
  // The plain start and --check must fail alike: same status, same message box, and no watch on
  // stop requests begun.
  for (const CommandLine& line : {CommandLine{}, check}) {
    EXPECT_EQ(Run(line, IniChoice{iniPath_, "Permission denied"}), kExitConfigError);
    ASSERT_FALSE(sim_.view.MessageBoxes().empty());
    EXPECT_THAT(sim_.view.MessageBoxes().back().text,
                HasSubstr("ERROR ! Cannot read the INI file (Permission denied): "));
    EXPECT_THAT(sim_.view.MessageBoxes().back().text, HasSubstr(iniPath_));
    EXPECT_FALSE(stops_.Started());
  }
}

TEST_F(RunProgramTest, CheckReportsOnTheFileAndNeitherOpensThePortNorWatchesStopRequests) {
  WriteIni(kIni);
  CommandLine line;
  line.check = true;
  EXPECT_EQ(Run(line, Readable()), 0);
  EXPECT_THAT(out_.str(), HasSubstr(iniPath_));
  EXPECT_EQ(sim_.serial.OpenCount(), 0);
  EXPECT_FALSE(stops_.Started());
}

TEST_F(RunProgramTest, AStopRequestClosesThePortAndEndsTheProgram) {
  WriteIni(kIni);
  At(500, [this] { EXPECT_TRUE(stops_.Request()); });
  EXPECT_EQ(Run(CommandLine{}, Readable()), 0);
  // The count shows that the port was opened at all; without it, a port that is closed at the end
  // could be one that was not opened.
  EXPECT_EQ(sim_.serial.OpenCount(), 1);
  EXPECT_FALSE(sim_.serial.IsOpen());
  EXPECT_EQ(err_.str(), "");
}

TEST_F(RunProgramTest, StopRequestsThatCannotBeWatchedAreReportedAndTheProgramRuns) {
  WriteIni(kIni);
  stops_.startError = "no pipe";
  // No stop request can arrive here, so the test quits the pump itself. That way out skips the
  // closing of the port, hence the open port expected after the run.
  At(500, [this] { sim_.pump.Quit(); });
  EXPECT_EQ(Run(CommandLine{}, Readable()), 0);
  EXPECT_EQ(err_.str(), "kelvane: signals will end the program at once: no pipe\n");
  EXPECT_TRUE(sim_.serial.IsOpen());
}

TEST_F(RunProgramTest, TheControlChannelIsServedUntilTheEndOrItsAbsenceIsSaidWhenThereIsAReason) {
  WriteIni(kIni);
  SimControlChannel channel(sim_.pump);
  bool servedWhileRunning = false;
  openControl_ = [&](std::string*) { return std::make_unique<ForwardingChannel>(channel); };
  At(500, [&] {
    // Sampled inside the run, because the channel is stopped by the time RunProgram returns.
    servedWhileRunning = channel.Serving();
    stops_.Request();
  });
  EXPECT_EQ(Run(CommandLine{}, Readable()), 0);
  EXPECT_TRUE(servedWhileRunning);
  EXPECT_EQ(channel.stops, 1);  // stopped by the unload handler

  struct Case {
    std::string why;
    std::string said;
  };
  for (const Case& c : {Case{"", ""}, Case{"no session", "kelvane: kelvane --send cannot reach "
                                                         "this program: no session\n"}}) {
    // Emptied for each case, as the comparison below is with the whole text and the stream keeps
    // the earlier run's line.
    err_.str("");
    openControl_ = [&c](std::string* why) -> std::unique_ptr<ControlChannel> {
      *why = c.why;
      return nullptr;
    };
    At(500, [this] { sim_.pump.Quit(); });
    EXPECT_EQ(Run(CommandLine{}, Readable()), 0);
    EXPECT_EQ(err_.str(), c.said) << c.why;
  }
}

class RunListeningTest : public RunProgramTest {
 protected:
  // Both listening commands go through the same events and differ in their status: an interrupted
  // monitor ends with 0, while a learn run that has not finished ends with 1.
  RunListeningTest() {
    monitor_.monitor = true;
    learn_.learnName = "Next";
  }
  CommandLine monitor_;
  CommandLine learn_;
};

TEST_F(RunListeningTest, AnUnreadableIniIsAnErrorOnlyWhenTheCommandLineNamesIt) {
  CommandLine named = monitor_;
  named.iniPath = iniPath_;
  EXPECT_EQ(Listen(named, IniChoice{iniPath_, "Permission denied"}), kExitConfigError);
  EXPECT_EQ(err_.str(),
            "kelvane: cannot read the INI file " + iniPath_ + ": Permission denied\n");
  EXPECT_EQ(sim_.serial.OpenCount(), 0);

  // Found nowhere on the search path: the device of --device serves alone.
  err_.str("");
  // The run has no end of its own, so a stop request must be scheduled before Listen is called.
  At(100, [this] { stops_.Request(); });
  EXPECT_EQ(Listen(monitor_, IniChoice{iniPath_, "not found"}), 0);
  EXPECT_THAT(err_.str(), HasSubstr("listening on /dev/ttyUSB0 at 9600 8E1, without an INI file"));
  EXPECT_FALSE(sim_.serial.IsOpen());
}

TEST_F(RunListeningTest, TheDevicesLossEndsTheRunAtOnceAfterTheBytesBeforeIt) {
  WriteIni(kIni);
  struct Case {
    const CommandLine* line;
    int status;
  };
  for (const Case& c : {Case{&monitor_, 0}, Case{&learn_, 1}}) {
    out_.str("");
    err_.str("");
    const int64_t t0 = sim_.pump.NowUs();
    // The bytes arrive at the same instant as the loss, 100 ms into the run, and must still be
    // shown. They equal the template of [ID:Volume], which gives the monitor's line its name; the
    // last byte is the XOR of the others: 50^04^68^32^11 = 1F.
    sim_.serial.ScheduleBytes(t0 + 100'000, "\x50\x04\x68\x32\x11\x1F");
    At(100, [this] { sim_.serial.LoseDevice("hang-up"); });
    EXPECT_EQ(Listen(*c.line, Readable()), c.status);
    EXPECT_THAT(err_.str(), HasSubstr("kelvane: the serial device is gone\n"));
    EXPECT_FALSE(sim_.serial.IsOpen());
    EXPECT_LT(sim_.pump.NowUs() - t0, 110'000);  // in the pass of the loss, not at a later poll
    if (c.line == &monitor_) {
      EXPECT_THAT(out_.str(),
                  HasSubstr("50 steering wheel     -> 68 radio               32 11  ok  Volume"));
    }
  }
}

TEST_F(RunListeningTest, AStopRequestOrTheOutputsEndEndsTheRunWithThePortClosed) {
  struct Case {
    const CommandLine* line;
    bool outputEnds;  // else a stop request
    int status;
  };
  for (const Case& c : {Case{&monitor_, false, 0}, Case{&learn_, false, 1},
                        Case{&monitor_, true, 0}, Case{&learn_, true, 1}}) {
    // Clears the badbit that an earlier case set. Otherwise the last case would start with its
    // output already failed.
    out_.clear();
    At(300, [this, &c] {
      if (c.outputEnds) {
        // No stop request is made in this branch: the run has to notice the failed stream by
        // itself, or it would not end.
        out_.setstate(std::ios::badbit);
      } else {
        stops_.Request();
      }
    });
    EXPECT_EQ(Listen(*c.line, IniChoice{iniPath_, "not found"}), c.status) << c.outputEnds;
    EXPECT_FALSE(sim_.serial.IsOpen());
    // Listening is passive: neither command may put a byte on the bus.
    EXPECT_TRUE(sim_.serial.Written().empty());
  }
}

}  // namespace
}  // namespace kelvane
