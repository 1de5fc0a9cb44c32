// The main of the Windows platform tests. With "--end-program STATUS" it is the child that
// the process test starts: it prints, ends through Win32Process::EndProgram and must not run
// the destructor of a local object on the way out. With "--write-args FILE WORD..." it is the
// child of the launcher test: it writes each word it was given on a line of FILE, in brackets.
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
  if (argc >= 3 && std::strcmp(argv[1], "--write-args") == 0) {
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) return 2;
    for (int i = 3; i < argc; ++i) std::fprintf(out, "[%s]\n", argv[i]);
    std::fclose(out);
    return 0;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
