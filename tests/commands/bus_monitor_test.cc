// The bus monitor: its lines, the definition each frame would dispatch, and the recording.
#include "commands/bus_monitor.h"

#include <sstream>

#include "support/kelvane_fixture.h"

using namespace std::string_literals;

namespace kelvane {
namespace {


// Checks how bus bytes become printed lines, which definition a frame is matched to, and what a
// recording holds. The pure text cases build a BusPiece by hand or take the first one that
// SplitBusFrames yields. The others write an ini, load it into the fixture's form and feed bytes
// through a simulated serial port and clock. The configuration has to be loaded before the port is
// opened or a frame is matched, because matching reads the form's table.
BusPiece Frame(const std::string& bytes) { return SplitBusFrames({bytes}).at(0); }

TEST(MonitorLineTest, Pieces) {
  struct Case {
    BusPiece piece;
    std::string line;
  };
  BusPiece notAFrame{BusPiece::Kind::kNotAFrame, "\x11\x00\x01"s};
  // The size 7 follows from the length byte: 05 counts what comes after it, and the address and
  // the length byte add two. Three of those seven bytes are here.
  BusPiece cut{BusPiece::Kind::kIncomplete, "\x68\x05\x18"s, false, 0, 7};
  BusPiece lone{BusPiece::Kind::kIncomplete, "\x68"s};
  for (const Case& c : std::vector<Case>{
           {Frame("\x50\x04\x68\x32\x11\x1F"s),
            "    1234 ms  50 steering wheel     -> 68 radio               32 11  ok  Volume"},
           {Frame("\x50\x04\x68\x32\x11\x1E"s),
            "    1234 ms  50 steering wheel     -> 68 radio               32 11  BAD CHECKSUM "
            "(1E, expected 1F)  Volume"},
           // An address without a known device; a frame without data.
           {Frame("\x12\x02\x80\x90"s),
            "    1234 ms  12                    -> 80 instrument cluster  (no data)  ok  Volume"},
           {notAFrame, "    1234 ms  not a frame: 11 00 01"},
           {cut, "    1234 ms  incomplete (3 of 7 bytes): 68 05 18"},
           {lone, "    1234 ms  incomplete (1 byte, no length): 68"},
       }) {
    // The time is right-aligned in eight columns. Volume is passed for each case but expected only
    // in the lines of whole frames, a bad checksum included; the other lines leave it out.
    EXPECT_EQ(MonitorLine(c.piece, 1234, "Volume"), c.line);
  }
}

class BusMonitorTest : public KelvaneFixture {
 protected:
  // The ids come straight after the section header, so a caller can append further sections to the
  // same string. The file must be written before the configuration is read.
  void Load(const std::string& ids) {
    WriteIni("[IBusIdsDefine]\n" + ids);
    LoadListenConfiguration(Form());
  }

  BusTime Now() { return std::chrono::microseconds(sim_.pump.NowUs()); }
};

TEST_F(BusMonitorTest, NamesTheFirstDefinitionByIndexThatMatches) {
  Load("Any=2\nVolume=3\nPart=4\nOff=5\n"
       "[ID:Any]\nMsgTemplate=5004C8XX\nParse=True\n"
       "[ID:Volume]\nMsgTemplate=50046832111F\nParse=True\n"
       // A template that matches inside a frame, and one that never takes part.
       "[ID:Part]\nMsgTemplate=3211\nParse=True\n"
       "[ID:Off]\nMsgTemplate=50046832101E\nParse=False\n");
  Kelvane& form = Form();
  // Part wins although Volume has the lower id: 32 11 is complete at the fifth byte, Volume's
  // template only at the sixth.
  EXPECT_EQ(MatchingDefinition(form.table, "\x50\x04\x68\x32\x11\x1F"s), "Part");  // completes first
  EXPECT_EQ(MatchingDefinition(form.table, "\x50\x04\xC8\x3B\x80\x27"s), "Any");
  // These bytes equal Off's template exactly, but Parse=False keeps it out, so the answer is the
  // dash for no match.
  EXPECT_EQ(MatchingDefinition(form.table, "\x50\x04\x68\x32\x10\x1E"s), "-");
  EXPECT_EQ(MatchingDefinition(form.table, "\x68\x03\x18\x01\x72"s), "-");
  // No partial match is left for the next frame: "50 04" alone, then "68 32 11 1F".
  EXPECT_EQ(MatchingDefinition(form.table, "\x50\x04"s), "-");
  EXPECT_EQ(MatchingDefinition(form.table, "\x68\x32\x10\x1F"s), "-");
  // The match position is kept in the table's definitions and so outlives a call. It must be back
  // at 1 in each of them, or a later frame would start in the middle of a template.
  for (const IBusMsgDef& def : form.table.IBusMsgs) EXPECT_EQ(def.iMatchPos, 1) << def.sName;
}

TEST_F(BusMonitorTest, PrintsAndRecordsTheTraffic) {
  Load("Volume=3\n[ID:Volume]\nMsgTemplate=50046832111F\nParse=True\n");
  OpenPort();
  std::ostringstream out, record;
  BusMonitor monitor(Form().table, Form().platform, out, &record, [this] { return Now(); });
  monitor.Start();
  // Taken after Start, so the offsets below are the milliseconds expected in the output.
  const int64_t t0 = sim_.pump.NowUs();
  sim_.serial.ScheduleBytes(t0 + 100'000, "\x50\x04\x68\x32\x11\x1F"s);
  // One chunk with two pieces: three bytes that form no frame, then a whole frame. The output has
  // a line for each, both at 500 ms, while the recording keeps the chunk on one line.
  sim_.serial.ScheduleBytes(t0 + 500'000, "\x11\x00\x01\x68\x03\x18\x01\x72"s);
  sim_.serial.ScheduleBytes(t0 + 900'000, "\x50\x04\x68"s);  // then silence
  sim_.pump.RunFor(1'000'000);
  // The run ends at 1000 ms, but the unfinished frame must be listed at 900 ms, when its bytes
  // came.
  monitor.Finish();
  EXPECT_EQ(out.str(),
            "     100 ms  50 steering wheel     -> 68 radio               32 11  ok  Volume\n"
            "     500 ms  not a frame: 11 00 01\n"
            "     500 ms  68 radio              -> 18 CD changer          01  ok  -\n"
            "     900 ms  incomplete (3 of 6 bytes): 50 04 68\n");
  EXPECT_EQ(record.str(),
            "# Bus traffic recorded by kelvane --monitor; replay it with kelvane-bus --replay FILE\n"
            "50 04 68 32 11 1F\n"
            "wait 399\n"
            "11 00 01 68 03 18 01 72  # not a frame: 11 00 01\n"
            "wait 399\n"
            "50 04 68  # incomplete\n");
  // Nothing is written and no line is driven.
  EXPECT_TRUE(sim_.serial.Written().empty());
}

TEST_F(BusMonitorTest, ListeningNeedsOnlyADevice) {
  // A file being started: no [Settings], no messages.
  WriteIni("; nothing yet\n");
  LoadListenConfiguration(Form());
  EXPECT_TRUE(Form().table.IBusMsgs.empty());
  std::string error;
  EXPECT_FALSE(OpenListenPort(Form().settings, Form().platform.serial, "", &error));
  EXPECT_EQ(error, "no device: give --device PATH, or set ComDevice or a ComPort from 1 to 5 in [Settings]");
  EXPECT_TRUE(OpenListenPort(Form().settings, Form().platform.serial, "/dev/ttyUSB0", &error));
  EXPECT_TRUE(sim_.serial.IsOpen());
  EXPECT_EQ(sim_.serial.Settings().device, "/dev/ttyUSB0");
  // The ini has no [Settings], so these line parameters are defaults: 9600 baud, even parity,
  // eight data bits, one stop bit.
  EXPECT_EQ(sim_.serial.Settings().settings, "9600,E,8,1");
}

TEST_F(BusMonitorTest, ErrorsOfTheTableEndTheProgram) {
  WriteIni("[IBusIdsDefine]\nNext=-1\n");
  // The id is present in the file, yet -1 is reported as no id value.
  EXPECT_EQ(EndsWith([&] { LoadListenConfiguration(Form()); }),
            "ERROR ! Id Next has no id value in " + iniPath_);
}

}  // namespace
}  // namespace kelvane
