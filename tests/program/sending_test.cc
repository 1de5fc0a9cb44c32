// Frames sent on request of a local program: the requests, their answers, the log, and the
// same wait for a free bus as a reply in every contention mode.
#include "program/sending.h"

#include "buslink/com_port.h"
#include "buslink/contention.h"
#include "platform/sim/sim_control_channel.h"
#include "support/kelvane_fixture.h"

namespace kelvane {
namespace {

// Every test starts from an open port, a bus flagged idle and logging on, with three definitions
// to send by name. Announce carries its checksum, Poll ends in a wildcard, and Short stops before
// its checksum.
class SendingTest : public KelvaneFixture {
 protected:
  SendingTest() {
    OpenPort();
    Kelvane& form = Form();
    form.run.bLogMode = true;
    form.run.bBusIdle = true;
    // The last byte is the exclusive or of the ones before it: 18^04=1C, ^FF=E3, ^02=E1, ^01=E0.
    // The second byte, 04, counts the bytes that follow it, checksum included.
    AddDef(ParsedDef(2, "Announce", "18 04 FF 02 01 E0", false));
    AddDef(ParsedDef(3, "Poll", "6804FF01XX", false));
    // The length 02 covers FF and a checksum that the template leaves out. Sending has to add it:
    // 18^02^FF = E5.
    AddDef(ParsedDef(4, "Short", "1802FF", false));
  }

  // Goes straight to the request handler without a channel. The wait for the bus runs inside the
  // call, so simulated time may have moved on when it returns.
  std::string Ask(const std::string& request) { return AnswerControlRequest(Form(), request); }
};

// A frame may come in either case, with or without spaces, and without its checksum, which is then
// added; a wrong checksum is refused. Definition names match in either case and are logged as the
// definition spells them, but the request word itself must be lower case.
TEST_F(SendingTest, RequestsAreAnsweredAndLogged) {
  struct Case {
    const char* request;
    const char* answer;
    const char* written;  // hex, empty for nothing
    const char* log;      // the one log line, empty for none
  } cases[] = {
      {"send 18 04 FF 02 01 E0", "ok", "18 04 FF 02 01 E0", "Sent 18 04 FF 02 01 E0 (--send)"},
      {"send 18 04 ff 02 01\r", "ok", "18 04 FF 02 01 E0", "Sent 18 04 FF 02 01 E0 (--send)"},
      {"  send\t1804FF0201E0  ", "ok", "18 04 FF 02 01 E0", "Sent 18 04 FF 02 01 E0 (--send)"},
      {"name announce", "ok", "18 04 FF 02 01 E0", "Sent Announce (--send)"},
      {"name Short", "ok", "18 02 FF E5", "Sent Short (--send)"},
      {"send 18 04 FF 02 01 E1", "error wrong checksum E1: the right one is E0", "", ""},
      {"send", "error no frame given: write it as hex bytes, as in 68 04 18 0A 00 ...", "", ""},
      {"name Poll",
       "error the MsgTemplate of Poll is not a whole frame: XX stands for any byte and cannot be "
       "sent: give every byte of the frame",
       "", ""},
      {"name Nothing", "error no definition is named \"Nothing\" in [IBusIdsDefine]", "", ""},
      {"name", "error no definition is named \"\" in [IBusIdsDefine]", "", ""},
      {"", "error unknown request \"\": the requests are send HEX and name NAME", "", ""},
      {"SEND 18 04 FF 02 01 E0", "error unknown request \"SEND\": the requests are send HEX and name NAME", "", ""},
  };
  for (const Case& c : cases) {
    sim_.view.LogClear();
    // Written() keeps the frames of the earlier cases, so only what comes after this mark belongs
    // to the current request.
    const size_t before = sim_.serial.Written().size();
    EXPECT_EQ(Ask(c.request), c.answer) << c.request;
    std::vector<std::string> written(sim_.serial.Written().begin() + before, sim_.serial.Written().end());
    std::vector<std::string> expected;
    // An empty string leaves the expected list empty, so a refused request must write nothing at
    // all, not even an empty frame.
    if (*c.written) expected.push_back(HexTemplateToBytes(c.written));
    EXPECT_EQ(written, expected) << c.request;
    std::vector<std::string> log;
    if (*c.log) log.push_back(c.log);
    EXPECT_EQ(Log(), log) << c.request;
  }
}

// A request that is valid but cannot be written does leave a log line, unlike a refused one, and
// its reason is the answer's text without the word error.
TEST_F(SendingTest, AFailedWriteIsAnsweredAndLoggedAsAFailure) {
  sim_.serial.SetWriteFails(true);
  EXPECT_EQ(Ask("name Announce"), "error writing to the serial port failed");
  // With writes working again, the second failure can only come from the closed port.
  sim_.serial.SetWriteFails(false);
  sim_.serial.Close();
  EXPECT_EQ(Ask("name Announce"), "error the serial port is not open");
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "Send failed Announce (--send): writing to the serial port failed",
                       "Send failed Announce (--send): the serial port is not open"}));
  EXPECT_TRUE(sim_.serial.Written().empty());
}

TEST_F(SendingTest, WithoutLogModeNothingIsLogged) {
  Form().run.bLogMode = false;
  EXPECT_EQ(Ask("name Announce"), "ok");
  EXPECT_TRUE(Log().empty());
}

// Mode Soft sends at the end of the wait even if the bus is still busy, while Ring, CTS, CD and
// DSR give up and write nothing.
TEST_F(SendingTest, ABusyBusHoldsTheFrameBackAsItHoldsAReply) {
  struct Case {
    int16_t mode;
    int16_t activity;  // the port event that marks the bus busy in this mode
    const char* answer;
    bool written;
    int64_t tookAtLeastUs;
  } cases[] = {
      // Soft: a bus that never falls idle; the frame goes at the limit all the same.
      {kContentionSoft, kCommEvCd, "ok", true, kReplyWaitUs},
      // CTS/RTS: nothing marks the bus busy, the first probe finds it free.
      {kContentionCtsRts, kCommEvCts, "ok", true, kProbeUs},
      {kContentionRing, kCommEvRing, "error the bus stayed busy for 5 s", false, kReplyWaitUs},
      {kContentionCts, kCommEvCts, "error the bus stayed busy for 5 s", false, kReplyWaitUs},
      {kContentionCd, kCommEvCd, "error the bus stayed busy for 5 s", false, kReplyWaitUs},
      {kContentionDsr, kCommEvDsr, "error the bus stayed busy for 5 s", false, kReplyWaitUs},
  };
  for (const Case& c : cases) {
    Kelvane& form = Form();
    form.settings.iContention = c.mode;
    // In mode Soft the flag itself says busy, and no byte arrives to start the gap timer that
    // would raise it again. The other modes start with the flag up, so only the port events can
    // hold them back.
    form.run.bBusIdle = c.mode != kContentionSoft;
    const int64_t start = sim_.pump.NowUs();
    // One event every 50 us for 6 s outlasts the 5 s wait, so a mode that counts this event finds
    // no quiet moment before its limit.
    for (int64_t t = 50; t < 6'000'000; t += 50) sim_.serial.ScheduleEvent(start + t, c.activity);
    const size_t before = sim_.serial.Written().size();
    EXPECT_EQ(Ask("name Announce"), c.answer) << "mode " << c.mode;
    const int64_t took = sim_.pump.NowUs() - start;
    EXPECT_GE(took, c.tookAtLeastUs) << "mode " << c.mode;
    // The limit is noticed at a retry, so the wait may overrun it slightly; two retry intervals
    // are allowed for that.
    EXPECT_LT(took, kReplyWaitUs + 2 * kProbeRetryUs) << "mode " << c.mode;
    EXPECT_EQ(sim_.serial.Written().size(), before + (c.written ? 1 : 0)) << "mode " << c.mode;
    sim_.pump.RunFor(2'000'000);  // the rest of the activity, before the next case
  }
}

TEST_F(SendingTest, TheChannelHandsRequestsToThePumpUntilTheUnload) {
  SimControlChannel channel(sim_.pump);
  std::string error;
  // Nothing would answer the requests below if the channel had not started, hence the assertion.
  ASSERT_TRUE(ServeControlChannel(Form(), channel, &error)) << error;
  // Request returns the index of its answer, which stays empty until the pump has handled the
  // request.
  const size_t first = channel.Request("name Announce");
  const size_t second = channel.Request("send 18 04 FF 02 01 E1");
  EXPECT_EQ(channel.answers[first], "") << "answered in a pass of the pump, not at once";
  // One pass answers both waiting requests.
  sim_.pump.Pass();
  EXPECT_EQ(channel.answers[first], "ok");
  EXPECT_EQ(channel.answers[second], "error wrong checksum E1: the right one is E0");
  EXPECT_EQ(sim_.serial.Written(), (std::vector<std::string>{HexTemplateToBytes("1804FF0201E0")}));

  // A channel that cannot start makes the call return false and hands its own error text to the
  // caller unchanged.
  SimControlChannel broken(sim_.pump);
  broken.startError = "XDG_RUNTIME_DIR is not set";
  EXPECT_FALSE(ServeControlChannel(Form(), broken, &error));
  EXPECT_EQ(error, "XDG_RUNTIME_DIR is not set");
}

}  // namespace
}  // namespace kelvane

namespace kelvane {
namespace {

// The frames the configuration sends by itself: at start-up and when the port is back, and
// periodically while the port is open and event processing is enabled.
class ConfiguredSendsTest : public KelvaneFixture {
 protected:
  // Later tests rely on the order of these definitions: IBusMsgs[0] is Announce and IBusMsgs[1] is
  // Heartbeat.
  ConfiguredSendsTest() {
    OpenPort();
    Kelvane& form = Form();
    form.run.bLogMode = true;
    form.run.bBusIdle = true;
    form.run.bProcessEvents = true;
    IBusMsgDef& announce = AddDef(ParsedDef(2, "Announce", "1804FF0201E0", false));
    announce.bSendAtStart = true;
    // The template has no checksum; the frame on the wire ends in 18^03^FF^02 = E6, which is what
    // Heartbeats() looks for.
    IBusMsgDef& heartbeat = AddDef(ParsedDef(3, "Heartbeat", "1803FF02", false));
    heartbeat.iSendEvery = 2;
    // It has the same bytes as Announce, so if it were ever sent unasked, Announces() would come
    // out too high.
    AddDef(ParsedDef(4, "Reply", "1804FF0201E0", false));  // neither key: never sent by itself
  }

  // How many frames were written that equal the template `hex`.
  size_t WrittenCount(const std::string& hex) {
    // A write counts only if it equals the whole frame, so the template given here must include
    // the checksum.
    const std::string frame = HexTemplateToBytes(hex);
    size_t count = 0;
    for (const std::string& w : sim_.serial.Written()) count += w == frame ? 1 : 0;
    return count;
  }
  size_t Announces() { return WrittenCount("1804FF0201E0"); }
  size_t Heartbeats() { return WrittenCount("1803FF02E6"); }
};

// The first periodic frame comes one full interval after the start, not at the start itself.
TEST_F(ConfiguredSendsTest, TheStartFrameGoesAtOnceAndThePeriodicOneEverySoManySeconds) {
  StartConfiguredSends(Form());
  EXPECT_EQ(sim_.serial.Written(), std::vector<std::string>{HexTemplateToBytes("1804FF0201E0")});
  EXPECT_EQ(Log(), std::vector<std::string>{"Sent Announce"});
  sim_.pump.RunFor(1'900'000);
  EXPECT_EQ(Heartbeats(), 0u);
  sim_.pump.RunFor(200'000);
  EXPECT_EQ(Heartbeats(), 1u);
  // The three runs add up to 60.1 s, so the sends due at 2, 4, ... 60 s make 30; the extra 0.1 s
  // keeps the last one clear of the boundary.
  sim_.pump.RunFor(58'000'000);  // a minute from the start
  EXPECT_EQ(Heartbeats(), 30u);
  EXPECT_EQ(Announces(), 1u);
  EXPECT_EQ(Log().back(), "Sent Heartbeat");
}

TEST_F(ConfiguredSendsTest, NothingPeriodicGoesWhileEventsAreDisabledOrThePortIsLost) {
  StartConfiguredSends(Form());
  Form().run.bProcessEvents = false;
  sim_.pump.RunFor(10'100'000);
  EXPECT_EQ(Heartbeats(), 0u);
  Form().run.bProcessEvents = true;
  // The sends missed while events were disabled are not made up: from 10.1 s to 12.1 s only the
  // one due at 12 s goes out.
  sim_.pump.RunFor(2'000'000);
  EXPECT_EQ(Heartbeats(), 1u);

  // Opening must fail before the device is lost, or the program could get the port back during the
  // 10 s that follow.
  sim_.serial.SetOpenFails(true);
  sim_.serial.LoseDevice("hang-up");
  sim_.pump.RunFor(10'000'000);
  EXPECT_EQ(Heartbeats(), 1u);
  EXPECT_EQ(Announces(), 1u);
}

TEST_F(ConfiguredSendsTest, TheStartFrameGoesAgainEachTimeThePortIsBack) {
  Kelvane& form = Form();
  form.settings.iComPort = 1;
  // Sets the port up as COM1, the name that the notice of its return carries.
  InitComPort(form.settings, form.platform, 1);
  OpenComPort(form.link, form.platform);
  StartConfiguredSends(form);
  // The start-up sent one frame, so each round begins with as many as its number and ends with one
  // more.
  for (size_t round = 1; round <= 2; ++round) {
    sim_.serial.SetOpenFails(true);
    sim_.serial.LoseDevice("hang-up");
    sim_.pump.RunFor(3'000'000);
    EXPECT_EQ(Announces(), round) << "not while the device is gone";
    sim_.serial.SetOpenFails(false);
    // The loop below makes single passes and stops at the one that sends the frame, so the state
    // checked next is that of the same pass. The 10 s bound ends the test if the port never
    // returns.
    const int64_t pluggedIn = sim_.pump.NowUs();
    while (Announces() == round && sim_.pump.NowUs() - pluggedIn < 10'000'000) sim_.pump.Pass();
    ASSERT_TRUE(sim_.serial.IsOpen());
    EXPECT_EQ(Announces(), round + 1);
    // Sent in the same pass that opened the port again.
    EXPECT_EQ(sim_.view.Notices().back(), "serial device COM1 is back");
  }
}

TEST_F(ConfiguredSendsTest, APeriodicSendWaitingForTheBusMakesTheNextOnesSkipAndCountThem) {
  Kelvane& form = Form();
  // Replaces the interval of 2 s set for Heartbeat; it must happen before StartConfiguredSends.
  form.table.IBusMsgs[1].iSendEvery = 1;
  form.settings.iContention = kContentionCd;
  StartConfiguredSends(form);
  // Drops the line about Announce, so the log compared below holds Heartbeat's lines alone.
  sim_.view.LogClear();
  // The bus is busy from 0.5 s to 8 s: the send due at 1 s waits its 5 s (a little past 6 s)
  // and fails, and the five due at 2 to 6 s are skipped.
  const int64_t start = sim_.pump.NowUs();
  for (int64_t t = 500'000; t < 8'000'000; t += 50) sim_.serial.ScheduleEvent(start + t, kCommEvCd);
  // Stops after the failure just past 6 s and before the next send is due at 7 s. Those skipped
  // are the ones due at 2, 3, 4, 5 and 6 s.
  sim_.pump.RunFor(6'500'000);
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "Send failed Heartbeat: the bus stayed busy for 5 s",
                       "Skipped 5 sends of Heartbeat while one waited for the bus"}));
  // Announce has no interval and takes no entry here, so the first one is Heartbeat's.
  EXPECT_EQ(form.periodicSends[0].skipped, 5);
  EXPECT_EQ(Heartbeats(), 0u);
  // This runs to 11.5 s, well past the last activity at 8 s. The exact number of frames is left
  // open.
  sim_.pump.RunFor(5'000'000);
  EXPECT_GE(Heartbeats(), 1u) << "sent again once the bus is free";
}

// Both keys are cleared before the start, so no periodic entry is created and a full minute passes
// without a frame or a log line.
TEST_F(ConfiguredSendsTest, ATableWithoutTheKeysSendsNothingByItself) {
  Form().table.IBusMsgs[0].bSendAtStart = false;
  Form().table.IBusMsgs[1].iSendEvery = 0;
  StartConfiguredSends(Form());
  sim_.pump.RunFor(60'000'000);
  EXPECT_TRUE(sim_.serial.Written().empty());
  EXPECT_TRUE(Form().periodicSends.empty());
  EXPECT_TRUE(Log().empty());
}

}  // namespace
}  // namespace kelvane
