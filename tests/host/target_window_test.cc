// Finding the target window at start-up and bringing it to the foreground.
#include "host/target_window.h"

#include "support/kelvane_fixture.h"

namespace kelvane {
namespace {

using TargetWindowTest = KelvaneFixture;

TEST_F(TargetWindowTest, EmptyCaptionMeansNoSearch) {
  WaitForAppWindow(Form(), "");
  EXPECT_EQ(Form().run.hAppWnd, 0);
  EXPECT_EQ(sim_.windows.FindCount(), 0);
}

TEST_F(TargetWindowTest, ExistingWindowIsFoundAtTheFirstAttemptAfterOnePass) {
  sim_.windows.AddWindow(42, {"Front End", false, true});
  sim_.windows.AddWindow(43, {"Front End 2", false, true});
  WaitForAppWindow(Form(), "Front End");
  EXPECT_TRUE(sim_.view.Notices().empty());  // nothing to wait for
  EXPECT_EQ(Form().run.hAppWnd, 42);
  EXPECT_EQ(sim_.windows.FindCount(), 1);
  EXPECT_EQ(sim_.pump.PassCount(), 1);
}

// The class alone, the caption alone, or both together: two windows share a caption, two
// share a class, and each rule picks the one it describes.
TEST_F(TargetWindowTest, TheClassAloneOrWithTheCaptionDecides) {
  sim_.windows.AddWindow(41, {"Player", false, true});
  sim_.windows.AddWindow(42, {"Player", false, true});
  sim_.windows.AddWindow(43, {"Track 7 - Song", false, true});
  sim_.windows.SetWindowClass(41, "Navit");
  sim_.windows.SetWindowClass(42, "mpv");
  sim_.windows.SetWindowClass(43, "vlc");
  const struct {
    const char* caption;
    const char* windowClass;
    WindowHandle found;
  } cases[] = {
      {"Player", "", 41},          // the caption alone: the first of that caption
      {"", "vlc", 43},             // the class alone: whatever its title says
      {"Player", "mpv", 42},       // both must match
      {"Track 7 - Song", "mpv", 0},
  };
  for (const auto& c : cases) {
    Kelvane& form = Form();
    form.settings.sAppCaption = c.caption;
    form.settings.sAppClass = c.windowClass;
    EXPECT_TRUE(HasAppWindowTarget(form.settings));
    CallResult<WindowHandle> found = FindAppWindow(form.settings, form.platform.windows, c.caption);
    ASSERT_FALSE(found.failed);
    EXPECT_EQ(found.value, c.found) << c.caption << " / " << c.windowClass;
  }
}

TEST_F(TargetWindowTest, TheWaitAndTheLookupAgainUseTheClass) {
  Kelvane& form = Form();
  form.settings.sAppClass = "vlc";
  sim_.windows.AddWindowAt(300'000, 9, {"Song one", false, true});
  sim_.windows.SetWindowClass(9, "vlc");
  WaitForAppWindow(form, "");
  EXPECT_EQ(form.run.hAppWnd, 9);
  EXPECT_EQ(sim_.view.Notices(),
            std::vector<std::string>{"waiting for a window of the class \"vlc\" "
                                     "(AppClassSendEventTo in [Settings]); start the front end, "
                                     "or clear the key to run without one"});
  // The player restarts with a new window and another title: the keys follow the class.
  sim_.windows.RemoveWindow(9);
  sim_.windows.AddWindow(12, {"Song two", false, true});
  sim_.windows.SetWindowClass(12, "vlc");
  EXPECT_TRUE(ReadyAppWindowForKeys(form.settings, form.run, form.platform));
  EXPECT_EQ(form.run.hAppWnd, 12);
}

TEST_F(TargetWindowTest, WaitsWithoutSpinningForAWindowThatAppearsLater) {
  // The front end opens its window 3 seconds after the search started.
  sim_.windows.AddWindowAt(3'000'000, 9, {"Late", false, true});
  Kelvane& form = Form();
  int refreshes = 0;
  form.countdown.Timer_Refresh->SetOnTick([&] { ++refreshes; });
  WaitForAppWindow(form, "Late");
  EXPECT_EQ(form.run.hAppWnd, 9);
  // Said once, with the caption, however many attempts it took.
  EXPECT_EQ(sim_.view.Notices(), std::vector<std::string>{
                                     "waiting for the window \"Late\" (AppCaptionSendEventTo "
                                     "in [Settings]); start the front end, or clear the key to "
                                     "run without one"});
  // Each attempt waits up to 100 ms for the desktop to change.
  EXPECT_GE(sim_.windows.FindCount(), 29);
  EXPECT_LE(sim_.windows.FindCount(), 32);
  // Each attempt that finds nothing is a pass, the find, the wait (one pass here) and a
  // second pass; the last attempt is a pass and the find.
  EXPECT_EQ(sim_.pump.PassCount(), 3 * (sim_.windows.FindCount() - 1) + 1);
  // The label refresh keeps running during the wait (at 0 s ... 5 s: none yet at 3 s).
  sim_.windows.AddWindowAt(sim_.pump.NowUs() + 6'000'000, 10, {"Later", false, true});
  WaitForAppWindow(form, "Later");
  EXPECT_EQ(refreshes, 1);
}

TEST_F(TargetWindowTest, UnreachableWindowSystemKeepsTrying) {
  // No display for the first 400 ms: every attempt fails, and the search goes on quietly.
  sim_.windows.FailCall("FindWindow", CallError{1, "Cannot open display"});
  sim_.windows.AddWindow(5, {"App", false, true});
  sim_.pump.ScheduleAt(400'000, [&] { sim_.windows.ClearFailure("FindWindow"); });
  WaitForAppWindow(Form(), "App");
  EXPECT_EQ(Form().run.hAppWnd, 5);
  EXPECT_GE(sim_.windows.FindCount(), 4);
  EXPECT_TRUE(sim_.view.MessageBoxes().empty());
}

class ForceForegroundTest : public KelvaneFixture {
 protected:
  ForceForegroundTest() {
    sim_.windows.AddWindow(10, {"Target", false, true});
    sim_.windows.AddWindow(20, {"Other", false, true});
  }
  const std::vector<std::string>& Calls() { return sim_.windows.Calls(); }
};

// The window system's answer is the result: in front already, brought there, or refused
// (not a failure: no message box).
TEST_F(ForceForegroundTest, TheWindowSystemsAnswerIsTheResult) {
  const struct {
    const char* what;
    WindowHandle foreground;
    bool refuse;
    WindowHandle window;
    bool result;
  } cases[] = {
      {"already in front", 10, false, 10, true},
      {"brought to the front", 20, false, 10, true},
      {"refused", 20, true, 10, false},
      {"0 while another is in front", 20, false, 0, false},
      {"0 while none is in front", 0, false, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim_.windows.SetForeground(c.foreground);
    sim_.windows.SetRefuseForeground(c.refuse);
    const size_t before = Calls().size();
    EXPECT_EQ(ForceForegroundWindow(Form().platform, c.window), c.result);
    EXPECT_EQ(std::vector<std::string>(Calls().begin() + before, Calls().end()),
              std::vector<std::string>{"BringToFront " + std::to_string(c.window)});
  }
  EXPECT_TRUE(sim_.view.MessageBoxes().empty());
}

TEST_F(ForceForegroundTest, ACallThatCannotBeMadeIsShownAndGivesFalse) {
  sim_.windows.SetForeground(20);
  sim_.windows.FailCall("BringToFront", CallError{7, "Connection to the display lost"});
  EXPECT_FALSE(ForceForegroundWindow(Form().platform, 10));
  ASSERT_EQ(sim_.view.MessageBoxes().size(), 1u);
  const SimMessageBox& box = sim_.view.MessageBoxes()[0];
  EXPECT_EQ(box.text,
            "An error occured in modFunctions.ForceForegroundWindow  Connection to the display lost 7");
  EXPECT_EQ(box.caption, "Kelvane");
  EXPECT_EQ(box.icon, MsgBoxIcon::None);
  EXPECT_EQ(box.buttons, MsgBoxButtons::Ok);
  EXPECT_EQ(Calls().back(), "BringToFront 10");
  EXPECT_EQ(sim_.windows.Foreground(), 20);
}

}  // namespace
}  // namespace kelvane
