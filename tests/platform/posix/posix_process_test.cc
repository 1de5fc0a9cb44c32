// The program folder and ending the program at once.
#include "platform/posix/posix_process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kelvane {
namespace {

TEST(PosixProcessTest, ProgramFolderIsTheFolderOfTheRunningExecutable) {
  PosixProcess process;
  EXPECT_EQ(process.ProgramFolder(), KELVANE_TEST_BINARY_DIR);
}

TEST(PosixProcessTest, FolderOfPath) {
  const struct {
    const char* path;
    const char* folder;
  } cases[] = {
      {"/opt/kelvane/bin/kelvane", "/opt/kelvane/bin"},
      {"/usr/bin/kelvane (deleted)", "/usr/bin"},
      {"/kelvane", "/"},
      {"kelvane", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FolderOfPath(c.path), c.folder) << c.path;
}

struct NoisyOnExit {
  ~NoisyOnExit() { std::fputs("[destructor]", stdout); }
};

// Runs EndProgram in a child whose stdout is a pipe and returns what the child printed.
std::string RunChildThatEnds(int status, int* exitStatus) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  // What this process has buffered (the test runner's own output, when it goes to a pipe)
  // would otherwise be inherited and flushed again by the child.
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    static NoisyOnExit noisy;
    (void)noisy;
    std::atexit([] { std::fputs("[atexit]", stdout); });
    // A pipe makes stdout fully buffered: without a flush this text would be lost.
    std::fputs("written before the end", stdout);
    PosixProcess process;
    process.EndProgram(status);
  }
  close(fds[1]);
  std::string output;
  char buffer[256];
  ssize_t count;
  while ((count = read(fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, count);
  close(fds[0]);
  int wstatus = 0;
  waitpid(child, &wstatus, 0);
  *exitStatus = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return output;
}

TEST(PosixProcessTest, EndProgramFlushesOutputAndEndsWithoutHandlers) {
  for (int status : {0, 3, 42}) {
    int exitStatus = -1;
    // Neither the static object's destructor nor the exit handler may have printed.
    EXPECT_EQ(RunChildThatEnds(status, &exitStatus), "written before the end");
    EXPECT_EQ(exitStatus, status);
  }
}

}  // namespace
}  // namespace kelvane
