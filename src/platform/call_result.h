// The result of a window-system call: a value, or the reason the call could not be made
// at all. A refusal (a call that ran and said no) is an ordinary value, not an error.
#pragma once
#include <cstdint>
#include <string>

namespace kelvane {

struct CallError {
  int32_t number = 0;
  std::string description;
};

template <typename T>
struct CallResult {
  T value{};
  bool failed = false;
  CallError error;

  static CallResult Ok(T v) { return CallResult{v, false, {}}; }
  static CallResult Fail(int32_t number, std::string description) {
    return CallResult{T{}, true, CallError{number, std::move(description)}};
  }
};

}  // namespace kelvane
