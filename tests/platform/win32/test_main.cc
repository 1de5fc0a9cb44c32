// The main of the Windows platform tests. With "--end-program STATUS" it is the child that
// the process test starts: it prints, ends through Win32Process::EndProgram and must not run
// the destructor of a local object on the way out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/win32/win32_process.h"

namespace {
struct NoisyOnExit {
  ~NoisyOnExit() { std::fputs("[destructor]", stdout); }
};
}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--end-program") == 0) {
    NoisyOnExit noisy;
    std::fputs("[c stream]", stdout);
    std::cout << "[c++ stream]";
    kelvane::Win32Process process;
    process.EndProgram(std::atoi(argv[2]));
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
