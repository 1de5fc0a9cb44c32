// The processor time this test program has used, for the tests that an idle part uses none.
#pragma once
#include "platform/win32/windows_api.h"

namespace kelvane {

// Kernel and user time of the whole process, in milliseconds.
inline double ProcessCpuMs() {
  FILETIME created, ended, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
  auto ms = [](const FILETIME& t) {
    return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                               t.dwLowDateTime) /
           10000.0;
  };
  return ms(kernel) + ms(user);
}

}  // namespace kelvane
