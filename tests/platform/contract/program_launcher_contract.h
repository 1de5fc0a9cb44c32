// What every program launcher does for a definition's actions, whatever starts the program
// (posix_spawn, CreateProcess): one suite run on each implementation. A platform supplies a
// subject: its pump and launcher, a program of its own that writes the words it was given to
// a file or ends with a given status, and a place for that file. Each platform's test file
// instantiates the suite with its subject:
//   INSTANTIATE_TYPED_TEST_SUITE_P(Posix, ProgramLauncherContract, PosixLaunches);
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <fstream>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/contract/pump_waits.h"
#include "platform/program_launcher.h"
#include "platform/pump.h"

namespace kelvane {

// A launcher on a pump of its own. Made once a test.
class LaunchSubject {
 public:
  virtual ~LaunchSubject() = default;
  virtual Pump& pump() = 0;
  virtual ProgramLauncher& launcher() = 0;
  // How many started programs have not yet been seen to end.
  virtual size_t Running() const = 0;
  // The words that start a program writing each further word it is given on a line of
  // `file`, in brackets.
  virtual std::vector<std::string> WritingArguments(const std::string& file) const = 0;
  // The words that start a program that ends with `status`.
  virtual std::vector<std::string> EndingWith(int status) const = 0;
  // A path for a file the test writes and removes.
  virtual std::string TempFile(const std::string& name) const = 0;
  // The full path of a program that is there.
  virtual std::string AProgram() const = 0;
};

template <typename Subject>
class ProgramLauncherContract : public ::testing::Test {
 protected:
  // Starts `words`, then passes the pump until the program was seen to end; the outcome.
  std::string RunToEnd(const std::vector<std::string>& words) {
    std::string outcome = "(not ended)";
    EXPECT_EQ(subject_.launcher().Start(
                  words, [&](const std::string& failure) { outcome = failure; }),
              "");
    EXPECT_TRUE(PassUntilDone(subject_.pump(), [&] { return subject_.Running() == 0; },
                              std::chrono::seconds(20)));
    return outcome;
  }

  static std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  Subject subject_;
};

TYPED_TEST_SUITE_P(ProgramLauncherContract);

// Each word is one argument whatever it holds: nothing is grouped, split or expanded.
TYPED_TEST_P(ProgramLauncherContract, TheWordsArriveExactly) {
  const std::string out = this->subject_.TempFile("kelvane-launch-args.txt");
  std::remove(out.c_str());
  const std::vector<std::string> given = {"two  words", "it's \"quoted\"", "a \"quote\"", "",
                                          "trail\\",    ";",               "$HOME",       "%PATH%",
                                          ">",          "x y"};
  std::vector<std::string> words = this->subject_.WritingArguments(out);
  words.insert(words.end(), given.begin(), given.end());
  EXPECT_EQ(this->RunToEnd(words), "");
  std::string expected;
  for (const std::string& word : given) expected += "[" + word + "]\n";
  EXPECT_EQ(this->FileText(out), expected);
  std::remove(out.c_str());
}

TYPED_TEST_P(ProgramLauncherContract, HowAProgramEndedIsTold) {
  EXPECT_EQ(this->RunToEnd(this->subject_.EndingWith(0)), "");
  EXPECT_EQ(this->RunToEnd(this->subject_.EndingWith(3)), "exit 3");
  EXPECT_EQ(this->subject_.Running(), 0u);
}

TYPED_TEST_P(ProgramLauncherContract, LocateFindsAFullPathAndNothingForANameThatIsNowhere) {
  const std::string program = this->subject_.AProgram();
  EXPECT_EQ(this->subject_.launcher().Locate(program), program);
  EXPECT_EQ(this->subject_.launcher().Locate("kelvane-no-such-program"), "");
}

REGISTER_TYPED_TEST_SUITE_P(ProgramLauncherContract, TheWordsArriveExactly,
                            HowAProgramEndedIsTold,
                            LocateFindsAFullPathAndNothingForANameThatIsNowhere);

}  // namespace kelvane
