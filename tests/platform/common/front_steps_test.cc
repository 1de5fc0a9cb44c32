// The rule of bringing a window to the front: which steps run, in which order, and what
// the result is, also when a step fails.
#include "platform/common/front_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvane {
namespace {

// Runs BringToFrontBySteps for window 10 against three scripted steps that log their calls, then
// compares the log and the result. A window already in front ends the run at once with true.
// Otherwise the activation's answer becomes the result, and the restore runs even after a refusal.
// A failing step ends the run, and its error number and description are passed on unchanged.
TEST(FrontStepsTest, StepsAndResult) {
  const CallError lost{7, "Connection lost"};
  const struct {
    const char* what;
    // Window 10 is the one being brought forward, so 10 here means already in front and 20 means
    // another window is.
    WindowHandle foreground;  // -1: the step fails
    int activated;            // 1 yes, 0 refused, -1 fails
    int restored;             // 1 yes, -1 fails
    std::vector<std::string> steps;
    bool failed;
    bool result;
  } cases[] = {
      {"already in front, even minimised", 10, 1, 1, {"foreground"}, false, true},
      {"activated, then restored", 20, 1, 1, {"foreground", "activate 10", "restore 10"}, false,
       true},
      {"refused, still restored", 20, 0, 1, {"foreground", "activate 10", "restore 10"}, false,
       false},
      {"the foreground cannot be read", -1, 1, 1, {"foreground"}, true, false},
      {"the activation fails: no restore", 20, -1, 1, {"foreground", "activate 10"}, true, false},
      {"the restore fails", 20, 1, -1, {"foreground", "activate 10", "restore 10"}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> steps;
    // A refusal is a successful call whose value is false (code 0), while -1 gives a failed call
    // carrying the error 7.
    auto answer = [&](int code) {
      return code < 0 ? CallResult<bool>::Fail(lost.number, lost.description)
                      : CallResult<bool>::Ok(code == 1);
    };
    // The steps are matched by position, and the last two lambdas take the same argument, so
    // swapping them would still compile.
    FrontSteps front{
        [&] {
          steps.push_back("foreground");
          return c.foreground < 0 ? CallResult<WindowHandle>::Fail(lost.number, lost.description)
                                  : CallResult<WindowHandle>::Ok(c.foreground);
        },
        [&](WindowHandle w) {
          steps.push_back("activate " + std::to_string(w));
          return answer(c.activated);
        },
        [&](WindowHandle w) {
          steps.push_back("restore " + std::to_string(w));
          return answer(c.restored);
        }};
    CallResult<bool> result = BringToFrontBySteps(10, front);
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(result.failed, c.failed);
    if (result.failed) {
      EXPECT_EQ(result.error.number, lost.number);
      EXPECT_EQ(result.error.description, lost.description);
    } else {
      EXPECT_EQ(result.value, c.result);
    }
  }
}

}  // namespace
}  // namespace kelvane
