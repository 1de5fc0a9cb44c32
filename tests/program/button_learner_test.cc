// Learning a button: which frames are the button's, the proposal, and the session on a
// scripted stream.
#include "program/button_learner.h"

#include <sstream>

#include "support/kelvane_fixture.h"

using namespace std::string_literals;

namespace kelvane {
namespace {

using namespace std::chrono_literals;

// A frame with its checksum: source, destination and data.
std::string F(std::string body) {
  // The size is taken before the insertion, when the body holds source, destination and data.
  // Dropping the source and adding the checksum cancel out, so that size is already the length
  // byte: 50 68 3B 01 has 4 bytes, giving 50 04 68 3B 01.
  body.insert(1, 1, static_cast<char>(body.size()));  // length: destination, data, checksum
  // The checksum covers the inserted length byte too, so the insertion has to come first:
  // 50^04^68^3B^01 = 06.
  return body + static_cast<char>(XorChecksum(body));
}

const std::string kPress = F("\x50\x68\x3B\x01"s);     // 50 04 68 3B 01 06
const std::string kRelease = F("\x50\x68\x3B\x21"s);   // 50 04 68 3B 21 26
// The s suffix is needed here: it keeps the final 00 as data, where a plain C string would end
// before it and the frame would come out one byte short.
const std::string kClock = F("\x80\xBF\x13\x00"s);     // the cluster's periodic frame
const std::string kOther = F("\x50\x68\x32\x11"s);

// Both the data byte and the checksum move with n: n = 1 ends in 01 D5, n = 2 in 02 D6. That is
// why the learned template has XX in its last two places.
std::string Counter(int n) { return F("\xF0\x68\x48"s + static_cast<char>(n)); }

TEST(LearnButtonTest, Cases) {
  // The background holds the frames heard before the presses, and the second list those heard
  // while the button is used. An empty template stands for no press or no release found, and the
  // count is 0 when each frame in the second list was already in the background.
  struct Case {
    const char* name;
    std::vector<std::string> background, presses;
    std::string press, release;
    int count;
  };
  for (const Case& c : std::vector<Case>{
           {"press only", {kClock}, {kPress, kClock, kPress, kPress}, "5004683B0106", "", 3},
           {"press and release",
            {kClock},
            {kPress, kRelease, kClock, kPress, kRelease, kPress, kRelease},
            "5004683B0106",
            "5004683B2126",
            3},
           // A byte that changes at every press, and the checksum with it.
           {"changing byte", {}, {Counter(1), Counter(2), Counter(3)}, "F0046848XXXX", "", 3},
           // The periodic frame comes more often, but it came before the presses too.
           {"background left out",
            {kClock, kClock},
            {kClock, kOther, kClock, kClock, kOther, kClock},
            "50046832111F",
            "",
            2},
           {"nothing new", {kClock, kPress}, {kClock, kPress, kPress}, "", "", 0},
       }) {
    LearnedButton button = LearnButton(c.background, c.presses);
    EXPECT_EQ(button.pressTemplate, c.press) << c.name;
    EXPECT_EQ(button.releaseTemplate, c.release) << c.name;
    EXPECT_EQ(button.presses, c.count) << c.name;
  }
}

// The ids 7 and 9 are passed apart on purpose: the release id is not simply the press id plus one.
// The text is compared whole, so a change to its wording, line breaks or section order has to be
// made here as well.
TEST(LearnButtonTest, ProposalWithRelease) {
  LearnedButton button{"5004683B01XX", "5004683B2126", 3};
  EXPECT_EQ(ProposalText("Next", button, 7, 9),
            "; Add to [IBusIdsDefine]:\nNext=7\nNextRelease=9\n\n"
            "[ID:Next]\nLabel=Next pressed\nMsgTemplate=5004683B01XX\nParse=True\n"
            "ReleaseID=NextRelease\nButtonState=True\n"
            "; the keystrokes, in SendKeys notation, for example KeyboardMap={RIGHT}\nKeyboardMap=\n"
            "; or the media player: Media=Next (PlayPause, Play, Pause, Stop, Next, Previous, "
            "VolumeUp or VolumeDown)\n"
            "; or a program: Command=/usr/bin/program --its \"arguments\"\n\n"
            "[ID:NextRelease]\nLabel=Next released\nMsgTemplate=5004683B2126\nParse=True\n"
            "; XX marks bytes that changed between presses: any value matches there.\n");
}

class LearnSessionTest : public KelvaneFixture {
 protected:
  // The session takes its clock as a function, so the pump's simulated microseconds drive its
  // phases and no real time has to pass.
  BusTime Now() { return std::chrono::microseconds(sim_.pump.NowUs()); }
};

TEST_F(LearnSessionTest, ProposesThePressAndReleaseWithFreeIds) {
  // Ids 1, 2 and 4 are taken, which leaves 3 for the press and 5 for the release. The gap at 3
  // shows that free ids are filled in from below, not appended after the highest.
  WriteIni("[IBusIdsDefine]\nIdle=1\nVolume=2\nMode=4\n[ID:Volume]\nMsgTemplate=50046832111F\n");
  LoadIBusIds(Form());
  OpenPort();
  std::ostringstream out;
  // Neither result used below is -1, so this value remaining means that the session never reported
  // an end. Like the stream, it is declared before the session that refers to it and so outlives
  // it.
  int status = -1;
  LearnSession session(Form(), "Next", out, [this] { return Now(); }, LearnTiming{1s, 3s},
                       [&](int s) { status = s; });
  session.Start();
  // Frame times are offsets from the session's start. The first second is background and the next
  // three are for presses, so the clock frames at 0.1, 0.4 and 0.7 s mark that frame as not the
  // button's.
  const int64_t t0 = sim_.pump.NowUs();
  // The background: the cluster's frame every 300 ms throughout.
  for (int64_t t = 100'000; t < 4'000'000; t += 300'000) sim_.serial.ScheduleBytes(t0 + t, kClock);
  // Three presses, each released 200 ms later.
  for (int64_t t : {1'250'000, 2'050'000, 2'850'000}) {
    // The presses fall at 1.25, 2.05 and 2.85 s, inside the second phase. Clock frames at 1.3 and
    // 2.2 s land between a press and its release, and the release must still be paired with its
    // press.
    sim_.serial.ScheduleBytes(t0 + t, kPress);
    sim_.serial.ScheduleBytes(t0 + t + 200'000, kRelease);
  }
  // Half a second more than the two phases together, so that the session reaches its end and sets
  // the status.
  sim_.pump.RunFor(4'500'000);
  EXPECT_EQ(status, 0);
  const std::string text = out.str();
  EXPECT_NE(text.find("Listening to the bus for 1 s"), std::string::npos) << text;
  EXPECT_NE(text.find("Now press and release Next 3 to 5 times"), std::string::npos) << text;
  EXPECT_NE(text.find("Seen 3 presses, each followed by a release frame."), std::string::npos) << text;
  EXPECT_NE(text.find("Next=3\nNextRelease=5\n"), std::string::npos) << text;
  EXPECT_NE(text.find("MsgTemplate=5004683B0106"), std::string::npos) << text;
  EXPECT_NE(text.find("MsgTemplate=5004683B2126"), std::string::npos) << text;
  // Learning listens and must not put anything on the bus.
  EXPECT_TRUE(sim_.serial.Written().empty());
}

TEST_F(LearnSessionTest, NoPressSeen) {
  OpenPort();
  std::ostringstream out;
  int status = -1;
  LearnSession session(Form(), "Next", out, [this] { return Now(); }, LearnTiming{1s, 1s},
                       [&](int s) { status = s; });
  session.Start();
  // One clock frame falls in each phase, at 0.5 s and 1.5 s. The second is already known from the
  // background, so no candidate for the button remains and the session ends with status 1.
  sim_.serial.ScheduleBytes(sim_.pump.NowUs() + 500'000, kClock);
  sim_.serial.ScheduleBytes(sim_.pump.NowUs() + 1'500'000, kClock);
  sim_.pump.RunFor(2'500'000);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.str().find("No new frame came with the presses (1 frames"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace kelvane

namespace kelvane {
namespace {

class FreeIdsTest : public KelvaneFixture {};

TEST_F(FreeIdsTest, SkipTheIdleMessageAndTheIdsInUse) {
  // With 1, 2, 3 and 5 taken, the two lowest free ids are 4 and 6; 0 is not offered although no
  // definition added here has it.
  for (int16_t id : {1, 2, 3, 5}) AddDef(ParsedDef(id, "M" + std::to_string(id), ""));
  EXPECT_EQ(FreeIds(Form(), 2), (std::vector<int16_t>{4, 6}));
  // Once 6 to 255 are taken as well, 4 is the last free id. The result is then shorter than the
  // two asked for, so a caller has to check its size; 256 is not offered.
  for (int16_t id = 6; id <= 255; ++id) AddDef(ParsedDef(id, "M" + std::to_string(id), ""));
  EXPECT_EQ(FreeIds(Form(), 2), std::vector<int16_t>{4});
}

}  // namespace
}  // namespace kelvane
