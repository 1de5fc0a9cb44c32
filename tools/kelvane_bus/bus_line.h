// One line of the text the bus tool sends, from a replay file or typed on standard input:
//   50 04 68 32 11 1F      a frame, one hex byte per item
//   50 04 68 32 11 CK      a final CK stands for the XOR of the bytes before it
//   wait 250               250 ms of silence
//   expect 18 04 FF 02 01 E0 within 1000
//                          the program must write this frame within 1000 ms (CK allowed)
//   # ...                  a comment, to the end of the line; blank lines say nothing
#pragma once
#include <chrono>
#include <string>
#include <string_view>

namespace kelvane {

// The longest pause a line may ask for; longer values are far more likely a typing slip.
inline constexpr std::chrono::milliseconds kLongestWait{3'600'000};

struct BusLine {
  enum class Kind { kNothing, kFrame, kWait, kExpect, kError };
  Kind kind = Kind::kNothing;
  std::string bytes;                  // kFrame: the bytes to send; kExpect: the frame awaited
  std::chrono::milliseconds wait{0};  // kWait: the pause; kExpect: the time it may take
  std::string error;                  // kError: what is wrong, for "line N: <error>"
};

// Reads one line (without its line break; a trailing carriage return is ignored).
BusLine ParseBusLine(std::string_view line);

}  // namespace kelvane
