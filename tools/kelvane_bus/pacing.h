// When each byte goes onto the line. The real bus carries one byte every 11 bits (start bit,
// 8 data bits, parity, stop bit); at 9600 baud that is about 1.146 ms. Start times are laid on
// a fixed grid from the first byte of a burst, so small delays in waking up never add up to
// drift; after a large delay the grid starts again from the late byte, so the line never
// carries bytes faster than the bus could.
#pragma once
#include <chrono>

namespace kelvane {

// Times on the monotonic clock, as durations since its epoch.
using BusTime = std::chrono::nanoseconds;

// 11 bits at 9600 baud.
inline constexpr BusTime kByteTime{11'000'000'000LL / 9600};

class PacingSchedule {
 public:
  // byteTime: start-to-start spacing of bytes within a frame. frameGap: the shortest silence
  // between the end of one frame and the start of the next.
  PacingSchedule(BusTime byteTime, BusTime frameGap);

  // Forgets the bytes sent so far: the next byte may start at `at` (plus any pause).
  // Used when sending starts or resumes after the device was reopened.
  void Restart(BusTime at);

  // Adds silence before the next frame. The silence before a frame is the sum of the pauses
  // asked for since the previous frame, or the frame gap when that is longer.
  void AddPause(BusTime pause);

  // The planned start of the next byte; `startsFrame` tells whether it begins a frame.
  BusTime NextStart(bool startsFrame) const;

  // Records that the byte planned for `planned` was written at `actual`.
  void ByteStarted(BusTime planned, BusTime actual);

  // When the last byte has left the line and every pause asked for has passed.
  BusTime QuietAt() const;

 private:
  BusTime LineFreeAt() const;

  BusTime byteTime_;
  BusTime frameGap_;
  bool haveLast_ = false;  // a byte was sent since the last restart
  BusTime lastStart_{0};   // planned start of that byte, on the grid
  BusTime anchor_{0};      // where a restart lets the next byte begin
  BusTime pause_{0};       // pauses asked for since the last frame began
};

}  // namespace kelvane
