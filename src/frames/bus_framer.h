// Splits a stream of bus bytes into frames. A frame is: source, length (the number of bytes
// after the length byte: destination, data and checksum), destination, data, checksum (the
// XOR of every byte before it).
//
// The bytes carry no frame marks, so the framer looks for frames whose checksum is right,
// sliding one byte at a time over anything else. A frame with a wrong checksum is reported
// as one only where its end is confirmed: a right frame follows it at once, or the line
// falls silent right after it. Silence (no byte for longer than the framer's limit) ends
// whatever is being gathered; the bytes after it begin afresh.
//
// Every byte received ends up in exactly one piece, in order: nothing is dropped, nothing is
// reported twice.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

// A frame needs at least a destination and a checksum after its length byte.
inline constexpr uint8_t kShortestLength = 2;

// Times on a monotonic clock, as durations since its epoch.
using BusTime = std::chrono::nanoseconds;

// The XOR of every byte of `bytes`; 0 for no bytes.
uint8_t XorChecksum(std::string_view bytes);

struct BusPiece {
  enum class Kind {
    kFrame,       // a whole frame; checksumOk tells whether its checksum is right
    kNotAFrame,   // bytes that begin no frame
    kIncomplete,  // the start of a frame that silence (or the end) cut short
  };
  Kind kind = Kind::kFrame;
  std::string bytes;
  bool checksumOk = false;  // kFrame: the last byte is the XOR of the others
  uint8_t expected = 0;     // kFrame: the checksum the other bytes call for
  size_t frameSize = 0;     // kIncomplete: the bytes its length byte announced, 0 without one
};

class BusFramer {
 public:
  // A gap longer than `maxSilence` between two bytes ends what is being gathered.
  explicit BusFramer(BusTime maxSilence);

  // Takes bytes that arrived together at `now` (never earlier than the previous call).
  std::vector<BusPiece> Feed(std::string_view bytes, BusTime now);

  // Reports what the silence up to `now` has ended.
  std::vector<BusPiece> Expire(BusTime now);

  // When Expire has something to report if no further byte arrives, if ever.
  std::optional<BusTime> Deadline() const;

  // Reports every byte still held, as when listening ends.
  std::vector<BusPiece> Flush();

 private:
  void Scan(bool atEnd, std::vector<BusPiece>& out);

  BusTime maxSilence_;
  BusTime lastByte_{0};
  std::string held_;      // bytes not reported yet
  size_t scanFrom_ = 0;   // held_ before this holds no frame start worth another look
};

// The pieces of `bursts`, each a run of bytes followed by silence, in order. The plain form
// of the framer, for tests and fuzzing.
std::vector<BusPiece> SplitBusFrames(const std::vector<std::string_view>& bursts);

}  // namespace kelvane
