// Splits the bytes the program writes back onto the bus into frames, by the bus framing:
// source, length (the number of bytes after the length byte), destination, data, checksum
// (XOR of every byte before it). Every byte received ends up in exactly one report, in order:
// a complete frame (checksum right or wrong), a run of bytes that cannot begin a frame
// (their length byte is impossible), or the start of a frame cut short by silence or by the
// end of listening. Nothing is dropped and nothing is merged into the next frame. A frame
// hidden in a run that was cut short (behind a stray byte whose "length" swallowed it) is
// still found and reported once the run ends.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvane_bus/pacing.h"

namespace kelvane {

// A frame needs at least a destination and a checksum after its length byte.
inline constexpr uint8_t kShortestLength = 2;

struct FrameReport {
  enum class Kind { kFrame, kNotAFrame, kIncomplete };
  Kind kind = Kind::kFrame;
  std::string bytes;
  bool checksumOk = false;   // kFrame: whether the last byte is the XOR of the others
  uint8_t expected = 0;      // kFrame: the checksum the other bytes call for
  size_t frameSize = 0;      // kIncomplete: bytes the length byte announced, 0 if unknown
};

class ReplyFramer {
 public:
  // A frame whose next byte is later than `maxSilence` after the previous one is incomplete.
  explicit ReplyFramer(BusTime maxSilence);

  // Takes bytes that arrived together at `now`.
  std::vector<FrameReport> Feed(std::string_view bytes, BusTime now);

  // Reports what the silence up to `now` has cut short.
  std::vector<FrameReport> Expire(BusTime now);

  // When Expire has something to report if no further byte arrives, if ever.
  std::optional<BusTime> Deadline() const;

  // Reports every byte still held, as when listening ends or the line goes away.
  std::vector<FrameReport> Flush();

 private:
  void Take(char byte, std::vector<FrameReport>& out);
  void ReportNotAFrame(std::vector<FrameReport>& out);

  BusTime maxSilence_;
  BusTime lastByte_{0};
  std::string frame_;     // the frame being gathered
  std::string notFrame_;  // bytes that could not begin a frame, reported before what follows
};

// One line of output: "reply: 68 04 18 0A 00 7E  ok", "... BAD CHECKSUM (expected 7F)" etc.
std::string FormatFrameReport(const FrameReport& report);

}  // namespace kelvane
