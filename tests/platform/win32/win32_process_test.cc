// The program folder and ending the program at once, on Windows.
#include "platform/win32/win32_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/windows_api.h"

namespace kelvane {
namespace {

// Checks path splitting on fixed strings and on the running executable, and checks the end of the
// program from outside, since a process cannot observe its own exit. For that the test starts its
// own executable again with a special argument, collects what the child prints through a pipe and
// then looks at its exit code. The executable's full path, read here, serves both as the expected
// value and as the command to start.
std::string ModulePath() {
  std::vector<char> buffer(32768);
  DWORD length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  return std::string(buffer.data(), length);
}

TEST(Win32ProcessTest, ProgramFolderIsTheFolderOfTheRunningExecutable) {
  Win32Process process;
  const std::string folder = process.ProgramFolder();
  // Ties the test to the executable's file name: renaming the test program breaks this line and
  // the attribute check below.
  EXPECT_EQ(folder + "\\kelvane_win32_tests.exe", ModulePath());
  EXPECT_NE(folder.back(), '\\');
  EXPECT_NE(GetFileAttributesA((folder + "\\kelvane_win32_tests.exe").c_str()),
            INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(process.PathSeparator(), '\\');
}

// Both slash forms count, and the last one of either kind ends the folder. A file in the drive
// root gives "C:" without a slash, and a bare file name gives an empty folder.
TEST(Win32ProcessTest, FolderOfAWindowsPath) {
  const struct {
    const char* path;
    const char* folder;
  } cases[] = {
      {"C:\\Program Files\\Kelvane\\kelvane.exe", "C:\\Program Files\\Kelvane"},
      {"C:\\kelvane.exe", "C:"},
      {"\\\\server\\share\\kelvane.exe", "\\\\server\\share"},
      {"C:/mixed/forms\\kelvane.exe", "C:/mixed/forms"},
      {"Z:\\work/kelvane.exe", "Z:\\work"},
      {"kelvane.exe", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WindowsFolderOfPath(c.path), c.folder) << c.path;
}

// Starts this program as "--end-program STATUS" with its output on a pipe; the exit code and
// what it printed.
std::string RunChildThatEnds(int status, DWORD* exitCode) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return "pipe failed";
  // The pipe was created with both ends inheritable; the child needs only the write end, so the
  // read end is taken back.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  // The quotes keep a path with spaces together as one argument.
  std::string command = "\"" + ModulePath() + "\" --end-program " + std::to_string(status);
  PROCESS_INFORMATION child{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &child)) {
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
    return "CreateProcess failed";
  }
  // The parent must drop its own write end, or ReadFile below would wait forever after the child
  // has ended.
  CloseHandle(writeEnd);
  std::string output;
  char chunk[256];
  DWORD got = 0;
  while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0)
    output.append(chunk, got);
  // Reading to the end comes before waiting, so a child with much output cannot block on a full
  // pipe.
  WaitForSingleObject(child.hProcess, 30000);
  GetExitCodeProcess(child.hProcess, exitCode);
  CloseHandle(child.hProcess);
  CloseHandle(child.hThread);
  CloseHandle(readEnd);
  return output;
}

TEST(Win32ProcessTest, EndProgramFlushesBothStreamsAndRunsNoDestructor) {
  DWORD exitCode = 0;
  const std::string output = RunChildThatEnds(7, &exitCode);
  // 7 is a status that an ordinary success or failure would hardly give by chance.
  EXPECT_EQ(exitCode, 7u);
  EXPECT_NE(output.find("[c stream]"), std::string::npos) << output;
  EXPECT_NE(output.find("[c++ stream]"), std::string::npos) << output;
  EXPECT_EQ(output.find("[destructor]"), std::string::npos) << output;
}

}  // namespace
}  // namespace kelvane
