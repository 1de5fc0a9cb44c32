// Splitting bus bytes into frames.
#include "frames/bus_framer.h"

namespace kelvane {
namespace {

uint8_t At(std::string_view bytes, size_t pos) { return static_cast<uint8_t>(bytes[pos]); }

// The size of the frame that would begin at `pos`, from its length byte; 0 when there is no
// length byte yet or it is too small to be one.
size_t CandidateSize(std::string_view bytes, size_t pos) {
  if (pos + 1 >= bytes.size() || At(bytes, pos + 1) < kShortestLength) return 0;
  return size_t{At(bytes, pos + 1)} + 2;
}

bool ChecksumRight(std::string_view frame) {
  return XorChecksum(frame.substr(0, frame.size() - 1)) == At(frame, frame.size() - 1);
}

BusPiece FramePiece(std::string_view bytes) {
  BusPiece piece;
  piece.kind = BusPiece::Kind::kFrame;
  piece.bytes = std::string(bytes);
  piece.expected = XorChecksum(bytes.substr(0, bytes.size() - 1));
  piece.checksumOk = piece.expected == At(bytes, bytes.size() - 1);
  return piece;
}

BusPiece Piece(BusPiece::Kind kind, std::string_view bytes) {
  BusPiece piece;
  piece.kind = kind;
  piece.bytes = std::string(bytes);
  return piece;
}

// Bytes in which no right frame was found, up to a confirmed end: a right frame after them,
// or silence. Their tail is a frame with a wrong checksum when it is exactly as long as its
// length byte says; with `cut`, a tail that a length byte announces as longer is a frame cut
// short. Whatever comes before such a tail begins no frame.
void ReportRun(std::string_view run, bool cut, std::vector<BusPiece>& out) {
  for (size_t q = 0; q < run.size(); ++q) {
    size_t size = CandidateSize(run, q);
    size_t rest = run.size() - q;
    bool badFrame = size == rest;
    bool cutShort = cut && (size > rest || rest == 1);
    if (!badFrame && !cutShort) continue;
    if (q > 0) out.push_back(Piece(BusPiece::Kind::kNotAFrame, run.substr(0, q)));
    if (badFrame) {
      out.push_back(FramePiece(run.substr(q)));
    } else {
      BusPiece piece = Piece(BusPiece::Kind::kIncomplete, run.substr(q));
      piece.frameSize = size;
      out.push_back(std::move(piece));
    }
    return;
  }
  if (!run.empty()) out.push_back(Piece(BusPiece::Kind::kNotAFrame, run));
}

}  // namespace

uint8_t XorChecksum(std::string_view bytes) {
  uint8_t sum = 0;
  for (char c : bytes) sum ^= static_cast<uint8_t>(c);
  return sum;
}

BusFramer::BusFramer(BusTime maxSilence) : maxSilence_(maxSilence) {}

// Looks for the first right frame from the left. While the bytes keep coming, a frame start
// whose frame is not complete yet holds the search there: a later start could be the data of
// that frame. At the end every start is tried.
void BusFramer::Scan(bool atEnd, std::vector<BusPiece>& out) {
  std::string_view held = held_;
  size_t pos = scanFrom_;
  size_t reported = 0;
  while (pos + 1 < held.size()) {
    size_t size = CandidateSize(held, pos);
    if (size == 0) {
      ++pos;
      continue;
    }
    if (pos + size > held.size()) {
      if (!atEnd) break;
      ++pos;
      continue;
    }
    if (!ChecksumRight(held.substr(pos, size))) {
      ++pos;
      continue;
    }
    ReportRun(held.substr(reported, pos - reported), false, out);
    out.push_back(FramePiece(held.substr(pos, size)));
    pos += size;
    reported = pos;
  }
  if (atEnd) {
    ReportRun(held.substr(reported), true, out);
    held_.clear();
    scanFrom_ = 0;
    return;
  }
  held_.erase(0, reported);
  scanFrom_ = pos - reported;
}

std::vector<BusPiece> BusFramer::Feed(std::string_view bytes, BusTime now) {
  std::vector<BusPiece> out = Expire(now);
  if (bytes.empty()) return out;
  held_.append(bytes);
  lastByte_ = now;
  Scan(false, out);
  return out;
}

std::optional<BusTime> BusFramer::Deadline() const {
  if (held_.empty()) return std::nullopt;
  return lastByte_ + maxSilence_;
}

std::vector<BusPiece> BusFramer::Expire(BusTime now) {
  std::optional<BusTime> deadline = Deadline();
  if (!deadline || now <= *deadline) return {};
  return Flush();
}

std::vector<BusPiece> BusFramer::Flush() {
  std::vector<BusPiece> out;
  Scan(true, out);
  return out;
}

std::vector<BusPiece> SplitBusFrames(const std::vector<std::string_view>& bursts) {
  BusFramer framer(BusTime{1});
  std::vector<BusPiece> out;
  BusTime now{0};
  for (std::string_view burst : bursts) {
    for (BusPiece& piece : framer.Feed(burst, now)) out.push_back(std::move(piece));
    now += BusTime{2};
  }
  for (BusPiece& piece : framer.Flush()) out.push_back(std::move(piece));
  return out;
}

}  // namespace kelvane
