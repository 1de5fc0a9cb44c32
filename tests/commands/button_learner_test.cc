// Learning a button: which frames are the button's, the proposal, and the session on a
// scripted stream.
#include "commands/button_learner.h"

#include <algorithm>
#include <sstream>

#include "support/kelvane_fixture.h"

using namespace std::string_literals;

namespace kelvane {
namespace {

using namespace std::chrono_literals;

// A frame with its checksum: source, destination and data.
std::string F(std::string body) {
  body.insert(1, 1, static_cast<char>(body.size()));  // length: destination, data, checksum
  return body + static_cast<char>(XorChecksum(body));
}

const std::string kPress = F("\x50\x68\x3B\x01"s);     // 50 04 68 3B 01 06
const std::string kRelease = F("\x50\x68\x3B\x21"s);   // 50 04 68 3B 21 26
const std::string kClock = F("\x80\xBF\x13\x00"s);     // the cluster's periodic frame
const std::string kOther = F("\x50\x68\x32\x11"s);

const std::string kPhone = F("\x50\xC8\x3B\x80"s);         // 50 04 C8 3B 80 27
const std::string kPhoneLong = F("\x50\xC8\x3B\x90"s);     // 50 04 C8 3B 90 37
const std::string kPhoneRelease = F("\x50\xC8\x3B\xA0"s);  // 50 04 C8 3B A0 07
// Lamp status: a frame whose bytes change as the lamps blink.
std::string Lamp(int n) { return F("\xD0\xBF\x5B"s + static_cast<char>(n / 2 % 2) + "\x00\x00"s); }

// Frames at the given times, in milliseconds.
using Timed = std::vector<std::pair<int, std::string>>;
std::vector<TimedFrame> At(const Timed& frames) {
  std::vector<TimedFrame> timed;
  for (const auto& [ms, bytes] : frames) timed.push_back({std::chrono::milliseconds(ms), bytes});
  return timed;
}

// Frames every `everyMs` from `fromMs` up to `toMs`.
Timed Every(int fromMs, int everyMs, int toMs, const std::function<std::string(int)>& frame) {
  Timed frames;
  for (int t = fromMs, n = 0; t < toMs; t += everyMs, ++n) frames.emplace_back(t, frame(n));
  return frames;
}

Timed Joined(Timed a, const Timed& b) {
  a.insert(a.end(), b.begin(), b.end());
  std::sort(a.begin(), a.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  return a;
}

auto Always(const std::string& frame) { return [frame](int) { return frame; }; }

// The press phase: 12 s, with the presses in its first half as people press when asked.
constexpr int kEndMs = 12'000;

TEST(LearnButtonTest, JudgesEachNewKindOfFrame) {
  struct Kind {
    std::string press, release;
    int presses;
    std::string notInStep;  // the start of the reason; empty: in step with the presses
  };
  struct Case {
    const char* name;
    Timed background, presses;
    std::vector<Kind> kinds;
  };
  const Timed clock = Every(0, 300, kEndMs, Always(kClock));
  for (const Case& c : std::vector<Case>{
           {"press only",
            clock,
            Joined(clock, {{1000, kPress}, {2000, kPress}, {3000, kPress}}),
            {{"5004683B0106", "", 3, ""}}},
           {"press and release",
            clock,
            Joined(clock, {{1000, kPress}, {1200, kRelease}, {2000, kPress}, {2200, kRelease},
                           {3000, kPress}, {3200, kRelease}}),
            {{"5004683B0106", "5004683B2126", 3, ""}}},
           // One press of the phone button, held: its press, long-press and release frames,
           // each once. Three messages, not one whose last bytes do not matter.
           {"press, long press and release once",
            {},
            {{1000, kPhone}, {2000, kPhoneLong}, {2500, kPhoneRelease}},
            {{"5004C83B8027", "", 3, "came in 3 forms: several messages"}}},
           // Lamp status that begins with the presses, 2.5 times a second, beside four presses:
           // many more frames, but not in step.
           {"steady traffic that begins with the presses",
            clock,
            Joined(Joined(clock, Every(300, 400, kEndMs, Lamp)),
                   {{1100, kOther}, {1950, kOther}, {2800, kOther}, {3650, kOther}}),
            {{"D006BF5B00000032", "", 30, "came 30 times, more often than"},
             {"50046832111F", "", 4, ""}}},
           // Two buttons of one kind, each pressed once: not one button whose byte changes.
           {"two messages once each",
            {},
            {{1500, kPhoneLong}, {3100, kPhone}},
            {{"5004C83B9037", "", 2, "came 2 times, fewer than"}}},
           {"two forms, one repeated",
            {},
            {{1000, kOther}, {2000, F("\x50\x68\x32\x10"s)}, {3000, kOther}},
            {{"50046832111F", "", 3, "came in 2 forms"}}},
           {"periodic, until the end",
            {},
            Every(500, 1500, kEndMs, Always(kPress)),
            {{"5004683B0106", "", 8, "still came at the end, about every 1.5 s"}}},
           {"too far apart",
            {},
            {{500, kPress}, {5000, kPress}, {7000, kPress}},
            {{"5004683B0106", "", 3, "came up to 4.5 s apart"}}},
           {"too close",
            {},
            {{500, kPress}, {600, kPress}, {1500, kPress}},
            {{"5004683B0106", "", 3, "came only 0.1 s apart"}}},
           {"nothing new", {{0, kClock}, {100, kPress}}, {{1000, kClock}, {2000, kPress}}, {}},
       }) {
    std::vector<NewFrameKind> kinds =
        LearnButton(At(c.background), At(c.presses), std::chrono::milliseconds(kEndMs));
    ASSERT_EQ(kinds.size(), c.kinds.size()) << c.name;
    for (size_t i = 0; i < kinds.size(); ++i) {
      EXPECT_EQ(kinds[i].button.pressTemplate, c.kinds[i].press) << c.name;
      EXPECT_EQ(kinds[i].button.releaseTemplate, c.kinds[i].release) << c.name;
      EXPECT_EQ(kinds[i].button.presses, c.kinds[i].presses) << c.name;
      EXPECT_EQ(kinds[i].notInStep.substr(0, c.kinds[i].notInStep.size()), c.kinds[i].notInStep)
          << c.name << ": " << kinds[i].notInStep;
      EXPECT_EQ(kinds[i].notInStep.empty(), c.kinds[i].notInStep.empty()) << c.name;
    }
  }
}

TEST(LearnButtonTest, TemplatesOverlap) {
  struct Case {
    const char* a;
    const char* b;
    bool overlap;
  };
  for (const Case& c : std::vector<Case>{
           {"5004C83B8027", "5004C83B8027", true},
           {"5004C83BXXXX", "5004C83B9037", true},
           {"5004C83BXXXX", "5004683B0106", false},
           {"5004C8", "5004C83B8027", true},      // the start of the other's frame
           {"C83B80", "5004C83B8027", true},      // a part inside it
           {"8027XX", "5004C83B8027", false},     // runs past its end
           {"0A1", "0A55", true},                 // a last single character is never compared
           {"5", "05", true},                     // ... unless it is the whole template
           {"", "5004C83B8027", false},
       }) {
    EXPECT_EQ(TemplatesOverlap(c.a, c.b), c.overlap) << c.a << " / " << c.b;
    EXPECT_EQ(TemplatesOverlap(c.b, c.a), c.overlap) << c.b << " / " << c.a;
  }
}

TEST(LearnButtonTest, ProposalWithRelease) {
  LearnedButton button{"5004683B0106", "5004683B2126", 3};
  EXPECT_EQ(ProposalText("Next", button, 7, 9),
            "; Add to [IBusIdsDefine]:\nNext=7\nNextRelease=9\n\n"
            "[ID:Next]\nLabel=Next pressed\nMsgTemplate=5004683B0106\nParse=True\n"
            "ReleaseID=NextRelease\nButtonState=True\n"
            "; the keystrokes, in SendKeys notation, for example KeyboardMap={RIGHT}\nKeyboardMap=\n"
            "; or the media player: Media=Next (PlayPause, Play, Pause, Stop, Next, Previous, "
            "VolumeUp or VolumeDown)\n"
            "; or a program: Command=/usr/bin/program --its \"arguments\"\n\n"
            "[ID:NextRelease]\nLabel=Next released\nMsgTemplate=5004683B2126\nParse=True\n");
}

class LearnSessionTest : public KelvaneFixture {
 protected:
  struct Result {
    int status = -1;  // -1: the session never ended
    std::string out;
  };
  // A session on the form's port, with frames at the given times (in ms from its start),
  // run for `runMs`.
  Result Learn(LearnTiming timing, const Timed& frames, int runMs) {
    OpenPort();
    std::ostringstream out;
    Result result;
    LearnSession session(
        Form(), "Next", out, [this] { return std::chrono::microseconds(sim_.pump.NowUs()); },
        timing, [&](int s) { result.status = s; });
    session.Start();
    const int64_t t0 = sim_.pump.NowUs();
    for (const auto& [ms, bytes] : frames) sim_.serial.ScheduleBytes(t0 + ms * 1000, bytes);
    sim_.pump.RunFor(runMs * 1000);
    result.out = out.str();
    return result;
  }
};

TEST_F(LearnSessionTest, ProposesThePressAndReleaseWithFreeIds) {
  WriteIni("[IBusIdsDefine]\nIdle=1\nVolume=2\nMode=4\n[ID:Volume]\nMsgTemplate=50046832111F\n");
  LoadIBusIds(Form());
  // The background: the cluster's frame every 300 ms throughout; three presses, each
  // released 200 ms later.
  Timed frames = Every(100, 300, 4000, Always(kClock));
  for (int t : {1250, 2050, 2850}) frames = Joined(frames, {{t, kPress}, {t + 200, kRelease}});
  const Result r = Learn(LearnTiming{1s, 3s}, frames, 4500);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Listening to the bus for 1 s"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Now press and release Next 3 to 5 times"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Seen 3 presses, each followed by a release frame."), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Next=3\nNextRelease=5\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("MsgTemplate=5004683B0106"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("MsgTemplate=5004683B2126"), std::string::npos) << r.out;
  EXPECT_TRUE(sim_.serial.Written().empty());
}

TEST_F(LearnSessionTest, TwoKindsInStepAreListedAndNothingIsProposed) {
  Timed frames;
  for (int t : {1500, 2500, 3500}) frames = Joined(frames, {{t, kPress}, {t + 100, kOther}});
  const Result r = Learn(LearnTiming{1s, 6s}, frames, 7500);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("2 kinds of frame came in step with the presses, so which one is "
                       "Next cannot be told:\n  5004683B0106: 3 presses\n"
                       "  50046832111F: 3 presses\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("MsgTemplate="), std::string::npos) << r.out;
}

TEST_F(LearnSessionTest, NoPressSeen) {
  const Result r = Learn(LearnTiming{1s, 1s}, {{500, kClock}, {1500, kClock}}, 2500);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("No new frame came with the presses (1 frames"), std::string::npos) << r.out;
}

class FreeIdsTest : public KelvaneFixture {};

TEST_F(FreeIdsTest, SkipTheIdleMessageAndTheIdsInUse) {
  // Ids as the file writes them: in hex, with a fraction, shared.
  WriteIni("[IBusIdsDefine]\nA=&H03\nB=4.5\nKeys=99\nReboot=99\nC=2\n");
  LoadIBusIds(Form());
  EXPECT_EQ(FreeIds(Form().table, 3), (std::vector<int16_t>{5, 6, 7}));
  form_.reset();

  for (int16_t id : {1, 2, 3, 5}) AddDef(ParsedDef(id, "M" + std::to_string(id), ""));
  EXPECT_EQ(FreeIds(Form().table, 2), (std::vector<int16_t>{4, 6}));
  for (int16_t id = 6; id <= 255; ++id) AddDef(ParsedDef(id, "M" + std::to_string(id), ""));
  EXPECT_EQ(FreeIds(Form().table, 2), std::vector<int16_t>{4});
}

class ProposalWarningsTest : public KelvaneFixture {};

TEST_F(ProposalWarningsTest, NameTheClashesWithTheFile) {
  // The phone button learned as "volume": its press and release frames.
  const LearnedButton phone{"5004C83B8027", "5004C83BA007", 3};
  WriteIni("[IBusIdsDefine]\nPhonePress=17\nPhoneAny=18\nVolume=14\nPart=19\nReply=20\nNext=21\n"
           "[ID:PhonePress]\nMsgTemplate=5004C83B8027\nParse=True\n"
           "[ID:PhoneAny]\nMsgTemplate=5004C83BXXXX\nParse=True\n"
           "[ID:Volume]\nMsgTemplate=50046832111F\nParse=True\n"
           "[ID:Part]\nMsgTemplate=C83BA0\nParse=True\n"
           "[ID:Reply]\nMsgTemplate=5004C83BA007\n"
           "[ID:Next]\nMsgTemplate=5004683B0106\nParse=True\n");
  LoadIBusIds(Form());
  const std::string overlap =
      ": one can match the other's frame, so one of them would act where the other is meant; "
      "make them differ, or keep one.\n";
  EXPECT_EQ(ProposalWarnings(Form(), "volume", phone),
            "; WARNING: volume is already in [IBusIdsDefine] (id 14); choose another name, or "
            "replace its lines.\n"
            "; WARNING: MsgTemplate=5004C83B8027 of volume overlaps [ID:PhonePress] "
            "MsgTemplate=5004C83B8027" + overlap +
            "; WARNING: MsgTemplate=5004C83B8027 of volume overlaps [ID:PhoneAny] "
            "MsgTemplate=5004C83BXXXX" + overlap +
            "; WARNING: MsgTemplate=5004C83BA007 of volumeRelease overlaps [ID:PhoneAny] "
            "MsgTemplate=5004C83BXXXX" + overlap +
            "; WARNING: MsgTemplate=5004C83BA007 of volumeRelease overlaps [ID:Part] "
            "MsgTemplate=C83BA0" + overlap +
            "; WARNING: MsgTemplate=5004C83BA007 of volumeRelease overlaps [ID:Reply] "
            "MsgTemplate=5004C83BA007" + overlap);
  EXPECT_EQ(ProposalWarnings(Form(), "Mode", LearnedButton{"5004683B0205", "", 3}), "");
}

}  // namespace
}  // namespace kelvane
