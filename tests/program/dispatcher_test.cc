// The dispatcher: the order of its steps, the log it writes, the action gate, the
// press/release mechanism, and the failures it must not log as successes.
#include "program/dispatcher.h"

#include "buslink/contention.h"
#include "support/kelvane_fixture.h"

namespace kelvane {
namespace {

class DispatcherTest : public KelvaneFixture {
 protected:
  DispatcherTest() {
    OpenPort();
    sim_.windows.AddWindow(77, {"Front end", false, true});
    sim_.windows.AddWindow(88, {"Other", false, true});
    Fresh();
  }

  // A new form with logging on, the switched line on RTS and another window in front.
  Kelvane& Fresh() {
    form_.reset();
    Kelvane& form = Form();
    form.run.bLogMode = true;
    form.settings.iSwitchedLine = 1;
    sim_.windows.SetForeground(88);
    sim_.view.LogClear();
    sim_.keys.sent.clear();
    return form;
  }

  IBusMsgDef& Def(size_t position) { return Form().table.IBusMsgs[position]; }

  // A press definition whose actions wait for the release message releaseId.
  static IBusMsgDef PressDef(int16_t id, const std::string& name, int16_t releaseId,
                             const std::string& keys) {
    IBusMsgDef press = ParsedDef(id, name, "");
    press.iReleaseId = releaseId;
    press.bButtonState = true;
    press.sKeyboardMap = keys;
    return press;
  }
  void Dispatch(size_t position) { ProcessMsg(Form(), Def(position)); }
};

TEST_F(DispatcherTest, ActionsInOrderWithTheirLog) {
  IBusMsgDef def = ParsedDef(1, "Next", "");
  def.sKeyboardMap = "{RIGHT}";
  def.iReplyId = 2;
  def.lUserEvent = 0;
  AddDef(def);
  IBusMsgDef reply = ParsedDef(2, "Ack", "680418");
  AddDef(reply);
  Form().run.bProcessEvents = true;
  Dispatch(0);
  EXPECT_EQ(Log(), (std::vector<std::string>{"Process Msg Next (Next label)", "Reply was Ack (Ack label)",
                                             "Keystrokes were {RIGHT}", "User Event was 0", kSep}));
  ASSERT_EQ(sim_.serial.Written().size(), 1u);
  EXPECT_EQ(sim_.serial.Written()[0], "\x68\x04\x18");
  ASSERT_EQ(sim_.keys.sent.size(), 1u);
  EXPECT_EQ(sim_.keys.sent[0].size(), 1u);
  // The reply's own actions are not run: only its bytes are sent.
  EXPECT_EQ(Log().size(), 5u);
}

// The media command, the command and the power request come after the other actions, in
// that order, each with its line.
TEST_F(DispatcherTest, MediaCommandAndPowerRunLastWithTheirLog) {
  IBusMsgDef def = ParsedDef(1, "Phone", "");
  def.sKeyboardMap = "{F5}";
  def.media = MediaCommand::Pause;
  Form().settings.sMediaPlayer = "vlc";
  sim_.media.outcome = {"vlc.instance7", ""};
  def.sCommand = "phone --dial 'the office'";
  def.vCommandWords = {"phone", "--dial", "the office"};
  def.power = PowerAction::Suspend;
  AddDef(def);
  Form().run.bProcessEvents = true;
  Dispatch(0);
  EXPECT_EQ(Log(), (std::vector<std::string>{"Process Msg Phone (Phone label)",
                                             "Keystrokes were {F5}",
                                             "Media was Pause (vlc.instance7)",
                                             "Command was phone --dial 'the office'",
                                             "Power was Suspend", kSep}));
  EXPECT_EQ(sim_.programs.started,
            (std::vector<std::vector<std::string>>{{"phone", "--dial", "the office"}}));
  EXPECT_EQ(sim_.power.calls, std::vector<std::string>{"RequestPowerAction Suspend"});
  EXPECT_EQ(sim_.media.calls, std::vector<std::string>{"Pause vlc"});

  // A program that ends badly is reported when it ends; a clean end says nothing.
  sim_.view.LogClear();
  sim_.programs.End(0, "exit 3");
  EXPECT_EQ(Log(), std::vector<std::string>{"Command failed phone (exit 3)"});
  Dispatch(0);
  sim_.view.LogClear();
  sim_.programs.End(1, "");
  EXPECT_TRUE(Log().empty());
}

TEST_F(DispatcherTest, MediaCommandAndPowerFailuresAreLoggedAsFailures) {
  IBusMsgDef def = ParsedDef(1, "Off", "");
  def.media = MediaCommand::VolumeUp;
  sim_.media.outcome = {"", "no player"};
  def.sCommand = "nosuch";
  def.vCommandWords = {"nosuch"};
  def.power = PowerAction::Off;
  AddDef(def);
  Form().run.bProcessEvents = true;
  sim_.programs.failure = "No such file or directory";
  sim_.power.refusal = "Interactive authentication required.";
  Dispatch(0);
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "Process Msg Off (Off label)",
                       "Media failed VolumeUp (no player)",
                       "Command failed nosuch (No such file or directory)",
                       "Power failed Off (Interactive authentication required.)", kSep}));
}

// They wait for the release and respect the action gate, as keystrokes do.
TEST_F(DispatcherTest, MediaCommandAndPowerFollowTheGateAndTheRelease) {
  IBusMsgDef press = PressDef(1, "Press", 2, "");
  press.media = MediaCommand::Next;
  press.vCommandWords = {"camera"};
  press.sCommand = "camera";
  press.power = PowerAction::Reboot;
  AddDef(press);
  AddDef(ParsedDef(2, "Release", ""));
  Form().run.bProcessEvents = false;
  Dispatch(0);
  Dispatch(1);
  EXPECT_TRUE(sim_.programs.started.empty());
  EXPECT_TRUE(sim_.power.calls.empty());
  EXPECT_TRUE(sim_.media.calls.empty());
  Form().run.bProcessEvents = true;
  Dispatch(0);
  EXPECT_TRUE(sim_.programs.started.empty());
  Dispatch(1);
  EXPECT_EQ(sim_.media.calls, std::vector<std::string>{"Next"});
  EXPECT_EQ(sim_.programs.started.size(), 1u);
  EXPECT_EQ(sim_.power.calls, std::vector<std::string>{"RequestPowerAction Reboot"});
}

TEST_F(DispatcherTest, UrgentRebootDoesNothingElse) {
  IBusMsgDef def = ParsedDef(9, "Reboot", "");
  def.sKeyboardMap = "a";
  def.iProcessEvents = 1;
  def.iReleaseId = 9;
  def.bButtonState = true;
  AddDef(def);
  Form().settings.iUrgentRebootId = 9;
  Dispatch(0);
  EXPECT_TRUE(Log().empty());
  EXPECT_TRUE(sim_.keys.sent.empty());
  EXPECT_FALSE(Form().run.bProcessEvents);
  EXPECT_EQ(Def(0).iWaitingId, -1);
  EXPECT_EQ(sim_.power.calls, std::vector<std::string>{"Reboot forced"});
}

TEST_F(DispatcherTest, ForegroundCalls) {
  struct Case {
    int32_t hAppWnd;
    bool isForegroundMessage;
    bool forceOnEvent;
    bool refused;
    int expectedBringToFrontCalls;
  } cases[] = {
      {77, true, false, false, 1},
      {0, true, false, false, 0},  // no target window: no call in the foreground step
      {77, true, true, true, 2},   // the foreground step and before the keystrokes (refused,
                                   // so both try)
      {0, false, true, false, 1},  // before the keystrokes with 0 too, which the window
                                   // system refuses
      {77, false, true, false, 1},
  };
  for (const Case& c : cases) {
    Kelvane& form = Fresh();
    sim_.windows.SetRefuseForeground(c.refused);
    form.run.bProcessEvents = true;
    form.run.hAppWnd = c.hAppWnd;
    form.settings.bForceForegroundOnEvent = c.forceOnEvent;
    IBusMsgDef def = ParsedDef(4, "Raise", "");
    def.sKeyboardMap = "x";
    AddDef(def);
    form.settings.iAppForegroundId = c.isForegroundMessage ? 4 : -1;
    size_t before = sim_.windows.Calls().size();
    Dispatch(0);
    int bringCalls = 0;
    for (size_t i = before; i < sim_.windows.Calls().size(); ++i) {
      if (sim_.windows.Calls()[i].rfind("BringToFront", 0) == 0) ++bringCalls;
    }
    EXPECT_EQ(bringCalls, c.expectedBringToFrontCalls) << c.hAppWnd << " " << c.forceOnEvent;
    EXPECT_EQ(sim_.keys.sent.size(), 1u);
  }
}

// With a target window configured, keys go to it or nowhere: a target that has gone is
// looked up again by its caption (a front end that restarted), and otherwise nothing is typed
// into the window that has the focus.
TEST_F(DispatcherTest, KeystrokesNeverReachAnotherWindowThanTheTarget) {
  enum class Target { Open, Closed, Restarted, Refuses, Unreachable };
  struct Case {
    const char* what;
    std::string caption;
    bool forceOnEvent;
    Target target;
    bool typed;
    int32_t hAppWndAfter;
    int32_t foregroundAfter;
  } cases[] = {
      {"raised and typed", "Front end", true, Target::Open, true, 77, 77},
      {"closed: the bystander gets nothing", "Front end", true, Target::Closed, false, 77, 88},
      {"restarted: the new window is raised", "Front end", true, Target::Restarted, true, 99, 99},
      {"refuses the foreground", "Front end", true, Target::Refuses, false, 77, 88},
      {"no window system", "Front end", true, Target::Unreachable, false, 77, 88},
      // Not raised: the keys go to the active window while the target is there.
      {"not raised, open", "Front end", false, Target::Open, true, 77, 88},
      {"not raised, closed", "Front end", false, Target::Closed, false, 77, 88},
      {"not raised, restarted", "Front end", false, Target::Restarted, true, 99, 88},
      // No target configured: whichever window is active, as ever.
      {"no target", "", true, Target::Closed, true, 77, 88},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim_.windows.AddWindow(77, {"Front end", false, true});
    sim_.windows.RemoveWindow(99);
    sim_.windows.SetRefuseForeground(false);
    sim_.windows.ClearFailure("WindowExists");
    sim_.windows.ClearFailure("FindWindow");
    Kelvane& form = Fresh();
    form.run.bProcessEvents = true;
    form.settings.sAppCaption = c.caption;
    form.run.hAppWnd = 77;
    form.settings.bForceForegroundOnEvent = c.forceOnEvent;
    IBusMsgDef def = ParsedDef(4, "Keys", "");
    def.sKeyboardMap = "rm -rf x~";
    AddDef(def);
    if (c.target != Target::Open) sim_.windows.RemoveWindow(77);
    if (c.target == Target::Restarted) sim_.windows.AddWindow(99, {"Front end", false, true});
    if (c.target == Target::Refuses) {
      sim_.windows.AddWindow(77, {"Front end", false, true});
      sim_.windows.SetRefuseForeground(true);
    }
    if (c.target == Target::Unreachable) {
      sim_.windows.FailCall("WindowExists", CallError{1, "Cannot open display"});
      sim_.windows.FailCall("FindWindow", CallError{1, "Cannot open display"});
    }
    Dispatch(0);
    EXPECT_EQ(sim_.keys.sent.size(), c.typed ? 1u : 0u);
    EXPECT_EQ(Log()[1], (c.typed ? "Keystrokes were " : "Keystrokes failed ") + def.sKeyboardMap);
    EXPECT_EQ(form.run.hAppWnd, c.hAppWndAfter);
    EXPECT_EQ(sim_.windows.Foreground(), c.foregroundAfter);
  }
}

TEST_F(DispatcherTest, ActionGate) {
  struct Case {
    bool before;
    int16_t processEvents;
    bool system;
    bool actionsRun;
    bool after;
    const char* line;  // the switched-line label afterwards
  } cases[] = {
      {true, 1, false, true, true, "RTS HIGH"},   {true, 0, false, true, false, "RTS LOW"},
      {true, -1, false, true, true, ""},          {false, 1, false, true, true, "RTS HIGH"},
      {false, 0, false, false, false, "RTS LOW"}, {false, 0, true, true, false, "RTS LOW"},
      {false, -1, false, false, false, ""},       {false, -1, true, true, false, ""},
  };
  for (const Case& c : cases) {
    Kelvane& form = Fresh();
    sim_.view.SetLabel(StatusLabel::SwitchedLine, "");
    form.run.bProcessEvents = c.before;
    IBusMsgDef def = ParsedDef(3, "Gate", "");
    def.iProcessEvents = c.processEvents;
    def.bSystem = c.system;
    def.sKeyboardMap = "k";
    AddDef(def);
    Dispatch(0);
    SCOPED_TRACE(testing::Message() << c.before << " " << c.processEvents << " " << c.system);
    EXPECT_EQ(sim_.keys.sent.size(), c.actionsRun ? 1u : 0u);
    EXPECT_EQ(form.run.bProcessEvents, c.after);
    EXPECT_EQ(sim_.view.Label(StatusLabel::SwitchedLine), c.line);
    std::vector<std::string> expected{"Process Msg Gate (Gate label)"};
    if (c.processEvents == 1) expected.push_back("Process Events enabled");
    if (c.processEvents == 0) expected.push_back("Process Events disabled");
    if (c.actionsRun) expected.push_back("Keystrokes were k");
    expected.push_back(kSep);
    EXPECT_EQ(Log(), expected);
  }
}

TEST_F(DispatcherTest, PressAndRelease) {
  IBusMsgDef press = PressDef(1, "Press", 2, "p");
  press.iProcessEvents = 1;
  AddDef(press);
  AddDef(ParsedDef(2, "Release", ""));
  Dispatch(0);
  EXPECT_EQ(Def(1).iWaitingId, 1);
  EXPECT_TRUE(sim_.keys.sent.empty());
  EXPECT_FALSE(Form().run.bProcessEvents);  // the press's mode takes effect at release
  Dispatch(1);
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "Process Msg Press (Press label)", "Button State - Waiting for Release", kSep,
                       "Process Msg Release (Release label)", "Button State - Release Event",
                       "Process Msg Press (Press label)", "Process Events enabled",
                       "Keystrokes were p", kSep}));
  EXPECT_EQ(Def(1).iWaitingId, -1);
  EXPECT_TRUE(Def(0).bButtonState);
  EXPECT_TRUE(Form().run.bProcessEvents);
  EXPECT_EQ(sim_.keys.sent.size(), 1u);

  // With nothing waiting, the release is an ordinary message.
  sim_.view.LogClear();
  Dispatch(1);
  EXPECT_EQ(Log(), (std::vector<std::string>{"Process Msg Release (Release label)", kSep}));
}

TEST_F(DispatcherTest, RepeatedPressRunsItsActionsOnceAtRelease) {
  AddDef(PressDef(1, "Press", 3, "p"));
  AddDef(PressDef(2, "Other", 3, "o"));
  AddDef(ParsedDef(3, "Release", ""));
  Form().run.bProcessEvents = true;
  Dispatch(0);
  Dispatch(0);
  Dispatch(1);  // two presses naming the same release: the later one is remembered
  Dispatch(2);
  ASSERT_EQ(sim_.keys.sent.size(), 1u);
  EXPECT_EQ(sim_.keys.sent[0][0].character, U'o');
  EXPECT_EQ(std::count(Log().begin(), Log().end(), "Button State - Waiting for Release"), 3);
}

TEST_F(DispatcherTest, ReleaseIdWithoutButtonStateCancelsAWaitingPress) {
  AddDef(PressDef(1, "Press", 3, ""));
  IBusMsgDef quick = ParsedDef(2, "Quick", "");
  quick.iReleaseId = 3;
  AddDef(quick);
  AddDef(ParsedDef(3, "Release", ""));
  Dispatch(0);
  Dispatch(1);
  EXPECT_EQ(Def(2).iWaitingId, -1);
}

// A definition that is its own release used to release itself without end.
TEST_F(DispatcherTest, SelfReleaseRunsOnceAtItsSecondArrival) {
  AddDef(PressDef(5, "Self", 5, "s"));
  Form().run.bProcessEvents = true;
  Dispatch(0);
  Dispatch(0);
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "Process Msg Self (Self label)", "Button State - Waiting for Self", kSep,
                       "Process Msg Self (Self label)", "Button State - Release Event",
                       "Process Msg Self (Self label)", "Keystrokes were s", kSep}));
  EXPECT_EQ(Def(0).iWaitingId, -1);
  EXPECT_TRUE(Def(0).bButtonState);
  EXPECT_EQ(sim_.keys.sent.size(), 1u);
}

TEST_F(DispatcherTest, FailuresAreNotLoggedAsSent) {
  IBusMsgDef def = ParsedDef(1, "Bad", "");
  def.iReplyId = 2;
  def.sKeyboardMap = "{NOSUCHKEY}";
  AddDef(def);
  AddDef(ParsedDef(2, "Ack", "68"));
  IBusMsgDef good = ParsedDef(3, "Good", "");
  good.sKeyboardMap = "abc";
  AddDef(good);
  Form().run.bProcessEvents = true;
  sim_.serial.Close();
  Dispatch(0);
  EXPECT_EQ(Log(), (std::vector<std::string>{"Process Msg Bad (Bad label)", "Reply failed Ack (Ack label)",
                                             "Keystrokes failed {NOSUCHKEY}", kSep}));
  EXPECT_TRUE(sim_.keys.sent.empty());
  sim_.keys.fails = true;  // no display to deliver valid keys to
  sim_.view.LogClear();
  Dispatch(2);
  EXPECT_EQ(Log()[1], "Keystrokes failed abc");
}

TEST_F(DispatcherTest, ClearsALogOfMoreThanAThousandLines) {
  AddDef(ParsedDef(1, "M", ""));
  for (int i = 0; i < 1000; ++i) sim_.view.LogAdd("old");
  Dispatch(0);
  EXPECT_EQ(Log().size(), 1002u);  // exactly 1000 is kept
  Dispatch(0);
  EXPECT_EQ(Log(), (std::vector<std::string>{"Process Msg M (M label)", kSep}));
}

TEST_F(DispatcherTest, LoggingOffWritesNothing) {
  IBusMsgDef def = ParsedDef(1, "Quiet", "");
  def.sKeyboardMap = "q";
  AddDef(def);
  Form().run.bLogMode = false;
  Form().run.bProcessEvents = true;
  for (int i = 0; i < 1001; ++i) sim_.view.LogAdd("old");
  Dispatch(0);
  EXPECT_EQ(Log().size(), 1001u);
  EXPECT_EQ(sim_.keys.sent.size(), 1u);
}

// A dispatch waiting for the bus is interrupted by a nested one; the outer one then stores
// the state it computed over whatever the nested one stored.
TEST_F(DispatcherTest, NestedDispatchDuringTheReplyWait) {
  Kelvane& form = Form();
  form.settings.iContention = 3;
  IBusMsgDef outer = ParsedDef(1, "Outer", "");
  outer.iReplyId = 3;
  outer.iProcessEvents = 1;
  AddDef(outer);
  IBusMsgDef inner = ParsedDef(2, "Inner", "");
  inner.iProcessEvents = 0;
  inner.bSystem = true;
  AddDef(inner);
  AddDef(ParsedDef(3, "Ack", "6801"));
  // Inside the first probe: the bus is busy, so the reply waits and probes again.
  sim_.pump.ScheduleAt(sim_.pump.NowUs() + kProbeUs / 2, [&] {
    sim_.serial.RaiseNow(SerialEvent{kCommEvCts, {}});
    ProcessMsg(form, form.table.IBusMsgs[1]);
  });
  Dispatch(0);
  EXPECT_EQ(Log(), (std::vector<std::string>{"Process Msg Outer (Outer label)", "Process Events enabled",
                                             "Process Msg Inner (Inner label)", "Process Events disabled",
                                             kSep, "Reply was Ack (Ack label)", kSep}));
  EXPECT_TRUE(form.run.bProcessEvents);
  EXPECT_EQ(sim_.view.Label(StatusLabel::SwitchedLine), "RTS LOW");
}

}  // namespace
}  // namespace kelvane
