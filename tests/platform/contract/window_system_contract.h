// What every window system does for the target window, whatever the desktop: one suite run on
// each implementation (X11 with and without a window manager, Wayland, Win32, the simulated
// desktop). A platform supplies a subject: the window system, a way to open a window of its
// own with a title and a class, and the window's state as the desktop itself reports it.
// Each platform's test file instantiates the suite with its subjects:
//   INSTANTIATE_TYPED_TEST_SUITE_P(Sway, WindowSystemContract, SwaySubject);
// A subject may declare, as static constexpr members:
//   kLatin1TitlesMatch: a title in Latin-1 names the same window as in UTF-8 (default false);
//   kNamesIgnoreCase: titles and classes are compared without regard to case, as Windows
//     compares them (default false: exact, case included);
//   kMayRefuseForeground: the desktop may refuse the foreground to the test, which then
//     skips what needs it (default false).
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/window_system.h"

namespace kelvane {

// A window of the test, open on the desktop under test until closed or destroyed.
class ContractWindow {
 public:
  virtual ~ContractWindow() = default;
  // The handle the desktop gave the window, as its window system names it.
  virtual WindowHandle handle() const = 0;
  // Closes the window; it may take the desktop a moment to see it gone.
  virtual void Close() = 0;
};

// A window system under test and the desktop around it. Made once a test.
class WindowSystemSubject {
 public:
  virtual ~WindowSystemSubject() = default;
  // Empty when the desktop runs; otherwise why not, and the test skips.
  virtual std::string Unavailable() { return {}; }
  virtual WindowSystem& windows() = 0;
  // A window with this title and class, once the desktop shows it; nullptr when it did not
  // appear. An empty class gives the desktop's default.
  virtual std::unique_ptr<ContractWindow> Open(const std::string& title,
                                               const std::string& windowClass) = 0;
  // Opens a window of this title delayMs from now, while the test goes on; false when this
  // desktop cannot open a window later.
  virtual bool OpenLater(const std::string& title, int delayMs) = 0;
  // Asks the desktop to minimise the window; false when this desktop cannot.
  virtual bool Minimise(const ContractWindow& window) = 0;
  // The foreground window and a window's state, as the desktop reports them.
  virtual CallResult<WindowHandle> Foreground() = 0;
  virtual CallResult<bool> Minimised(WindowHandle window) = 0;
  virtual bool Viewable(WindowHandle window) = 0;
  // Waits until the desktop has stopped moving the focus among new windows.
  virtual void Settle() {}
  // Milliseconds on the clock that the window system's waits pass.
  virtual long long NowMs() = 0;
};

namespace contract_traits {
template <typename S>
constexpr bool Latin1TitlesMatch() {
  if constexpr (requires { S::kLatin1TitlesMatch; }) return S::kLatin1TitlesMatch;
  return false;
}
template <typename S>
constexpr bool NamesIgnoreCase() {
  if constexpr (requires { S::kNamesIgnoreCase; }) return S::kNamesIgnoreCase;
  return false;
}
template <typename S>
constexpr bool MayRefuseForeground() {
  if constexpr (requires { S::kMayRefuseForeground; }) return S::kMayRefuseForeground;
  return false;
}
}  // namespace contract_traits

template <typename Subject>
class WindowSystemContract : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = subject_.Unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
  }
  WindowSystem& windows() { return subject_.windows(); }

  // Repeats `check`, waiting for window changes in between, until it holds or limitMs pass.
  bool Within(int limitMs, const std::function<bool()>& check) {
    const long long deadline = subject_.NowMs() + limitMs;
    for (;;) {
      if (check()) return true;
      if (subject_.NowMs() >= deadline) return false;
      windows().WaitForWindowChange(50);
    }
  }
  bool FoundWithin(const std::string& title, WindowHandle expected, int limitMs = 3000) {
    return Within(limitMs, [&] {
      auto found = windows().FindWindowByTitle(title);
      EXPECT_FALSE(found.failed) << found.error.description;
      return found.value == expected;
    });
  }
  bool MinimisedWithin(WindowHandle window, bool minimised) {
    return Within(3000, [&] {
      auto state = subject_.Minimised(window);
      EXPECT_FALSE(state.failed) << state.error.description;
      return state.value == minimised;
    });
  }

  Subject subject_;
};

TYPED_TEST_SUITE_P(WindowSystemContract);

TYPED_TEST_P(WindowSystemContract, FindsAWindowByItsExactTitleOnly) {
  const std::string title = "Kelvane target \xC3\xA9";  // UTF-8
  auto window = this->subject_.Open(title, "kelvane");
  ASSERT_TRUE(window) << "the test window did not appear";
  ASSERT_NE(window->handle(), 0);
  ASSERT_TRUE(this->FoundWithin(title, window->handle()));
  if constexpr (contract_traits::Latin1TitlesMatch<TypeParam>()) {
    EXPECT_EQ(this->windows().FindWindowByTitle("Kelvane target \xE9").value, window->handle())
        << "Latin-1 caption";
  }
  for (const std::string other : {"Kelvane target", "Kelvane", "Kelvane target \xC3\xA9 "}) {
    auto result = this->windows().FindWindowByTitle(other);
    EXPECT_FALSE(result.failed) << result.error.description;
    EXPECT_EQ(result.value, 0) << "found by \"" << other << "\"";
  }
  const bool ignoresCase = contract_traits::NamesIgnoreCase<TypeParam>();
  auto otherCase = this->windows().FindWindowByTitle("kelvane target \xC3\xA9");
  EXPECT_FALSE(otherCase.failed) << otherCase.error.description;
  EXPECT_EQ(otherCase.value, ignoresCase ? window->handle() : 0) << "the title in another case";
}

// Two windows with one caption, told apart by their class; a player's window whose title
// changes is found by its class alone.
TYPED_TEST_P(WindowSystemContract, FindsAWindowByItsClass) {
  auto navit = this->subject_.Open("Front end", "navit");
  auto player = this->subject_.Open("Front end", "player");
  ASSERT_TRUE(navit && player) << "the test windows did not appear";
  const WindowHandle navitId = navit->handle();
  const WindowHandle playerId = player->handle();
  ASSERT_NE(navitId, playerId);
  const struct {
    const char* windowClass;
    const char* title;
    WindowHandle found;
  } cases[] = {
      {"navit", "Front end", navitId}, {"player", "Front end", playerId},
      {"player", "", playerId},        {"navit", "", navitId},
      {"player", "Other", 0},          {"player", "Front end ", 0},
      {"play", "", 0},
      {"Player", "", contract_traits::NamesIgnoreCase<TypeParam>() ? playerId : 0},
  };
  ASSERT_TRUE(this->Within(3000, [&] {
    return this->windows().FindWindowOfClass("player", "").value == playerId &&
           this->windows().FindWindowOfClass("navit", "").value == navitId;
  }));
  for (const auto& c : cases) {
    auto found = this->windows().FindWindowOfClass(c.windowClass, c.title);
    ASSERT_FALSE(found.failed) << found.error.description;
    EXPECT_EQ(found.value, c.found) << c.windowClass << " / " << c.title;
  }
}

TYPED_TEST_P(WindowSystemContract, BringToFrontMakesTheWindowTheForegroundOne) {
  auto first = this->subject_.Open("First", "");
  auto second = this->subject_.Open("Second", "");
  ASSERT_TRUE(first && second) << "the test windows did not appear";
  // A window manager may still be moving the focus to the new windows.
  this->subject_.Settle();
  for (const ContractWindow* window : {first.get(), second.get(), first.get()}) {
    auto set = this->windows().BringToFront(window->handle());
    ASSERT_FALSE(set.failed) << set.error.description;
    if (contract_traits::MayRefuseForeground<TypeParam>() && !set.value) {
      GTEST_SKIP() << "this desktop refuses the foreground to the test";
    }
    EXPECT_TRUE(set.value);
    auto foreground = this->subject_.Foreground();
    ASSERT_FALSE(foreground.failed) << foreground.error.description;
    EXPECT_EQ(foreground.value, window->handle());
    EXPECT_FALSE(this->subject_.Minimised(window->handle()).value);
  }
  EXPECT_TRUE(this->windows().BringToFront(first->handle()).value) << "already in front";
}

// A window that closed is an ordinary no: not found, not there, not brought forward, and the
// window system goes on answering.
TYPED_TEST_P(WindowSystemContract, AClosedWindowIsAnOrdinaryNo) {
  auto window = this->subject_.Open("Going away", "");
  ASSERT_TRUE(window) << "the test window did not appear";
  const WindowHandle handle = window->handle();
  ASSERT_TRUE(this->FoundWithin("Going away", handle));
  EXPECT_TRUE(this->windows().WindowExists(handle).value);
  window->Close();
  ASSERT_TRUE(this->FoundWithin("Going away", 0)) << "the closed window is still found";

  auto exists = this->windows().WindowExists(handle);
  EXPECT_FALSE(exists.failed) << exists.error.description;
  EXPECT_FALSE(exists.value);
  // A window manager may go on naming the closed window active when no other window is there
  // to take the focus (openbox does): then it counts as in front, as any foreground window.
  // Otherwise it is an ordinary no.
  auto before = this->subject_.Foreground();
  ASSERT_FALSE(before.failed) << before.error.description;
  auto raised = this->windows().BringToFront(handle);
  EXPECT_FALSE(raised.failed) << raised.error.description;
  EXPECT_EQ(raised.value, before.value == handle);
  auto minimised = this->subject_.Minimised(handle);
  EXPECT_FALSE(minimised.failed);
  EXPECT_FALSE(minimised.value);
  EXPECT_FALSE(this->windows().WindowExists(0).value);
  // The window system survived the errors; 0 is "in front" only when no window is.
  auto foreground = this->subject_.Foreground();
  ASSERT_FALSE(foreground.failed) << foreground.error.description;
  EXPECT_EQ(this->windows().BringToFront(0).value, foreground.value == 0);
}

TYPED_TEST_P(WindowSystemContract, AMinimisedWindowIsRestoredWhenBroughtToFront) {
  auto window = this->subject_.Open("Minimise me", "");
  ASSERT_TRUE(window) << "the test window did not appear";
  const WindowHandle handle = window->handle();
  ASSERT_TRUE(this->MinimisedWithin(handle, false));
  if (!this->subject_.Minimise(*window)) GTEST_SKIP() << "this desktop cannot minimise";
  ASSERT_TRUE(this->MinimisedWithin(handle, true)) << "the desktop did not minimise the window";
  // A minimised window still in front would be left alone.
  if (this->subject_.Foreground().value == handle) {
    GTEST_SKIP() << "the minimised window stayed in front";
  }

  auto raised = this->windows().BringToFront(handle);
  ASSERT_FALSE(raised.failed) << raised.error.description;
  EXPECT_TRUE(this->MinimisedWithin(handle, false)) << "BringToFront did not restore the window";
  EXPECT_TRUE(this->subject_.Viewable(handle));
  if (contract_traits::MayRefuseForeground<TypeParam>() && !raised.value) {
    GTEST_SKIP() << "this desktop refuses the foreground to the test";
  }
  EXPECT_TRUE(raised.value);
  EXPECT_EQ(this->subject_.Foreground().value, handle);
  EXPECT_TRUE(this->windows().BringToFront(handle).value) << "already in front";
}

// The wait between searches sleeps until the windows may have changed or its time is over:
// the search neither spins nor misses a window that appears meanwhile.
TYPED_TEST_P(WindowSystemContract, AWindowThatAppearsDuringTheSearchIsFound) {
  if (!this->subject_.OpenLater("Late window", 600)) {
    GTEST_SKIP() << "this desktop cannot open a window later";
  }
  const long long start = this->subject_.NowMs();
  int attempts = 0;
  WindowHandle found = 0;
  while (found == 0 && this->subject_.NowMs() - start < 5000) {
    ++attempts;
    auto result = this->windows().FindWindowByTitle("Late window");
    ASSERT_FALSE(result.failed) << result.error.description;
    found = result.value;
    if (found == 0) this->windows().WaitForWindowChange(100);
  }
  const long long elapsed = this->subject_.NowMs() - start;
  EXPECT_NE(found, 0);
  EXPECT_GE(elapsed, 500);
  // A spinning loop would make thousands of attempts in 600 ms.
  EXPECT_LT(attempts, 40) << "attempts in " << elapsed << " ms";
  EXPECT_TRUE(this->windows().WindowExists(found).value);
}

REGISTER_TYPED_TEST_SUITE_P(WindowSystemContract, FindsAWindowByItsExactTitleOnly,
                            FindsAWindowByItsClass, BringToFrontMakesTheWindowTheForegroundOne,
                            AClosedWindowIsAnOrdinaryNo,
                            AMinimisedWindowIsRestoredWhenBroughtToFront,
                            AWindowThatAppearsDuringTheSearchIsFound);

}  // namespace kelvane
