// Splitting received bytes into bus frames.
#include "kelvane_bus/reply_framer.h"

#include "kelvane_bus/checksum.h"
#include "kelvane_bus/hex_text.h"

namespace kelvane {

ReplyFramer::ReplyFramer(BusTime maxSilence) : maxSilence_(maxSilence) {}

void ReplyFramer::ReportNotAFrame(std::vector<FrameReport>& out) {
  if (notFrame_.empty()) return;
  FrameReport report;
  report.kind = FrameReport::Kind::kNotAFrame;
  report.bytes = std::move(notFrame_);
  notFrame_.clear();
  out.push_back(std::move(report));
}

void ReplyFramer::Take(char byte, std::vector<FrameReport>& out) {
  frame_ += byte;
  if (frame_.size() == 2 && static_cast<uint8_t>(frame_[1]) < kShortestLength) {
    // The first byte cannot be a source: the byte after it is no possible length. The
    // second byte may still be the source of a real frame, so the search goes on from it.
    notFrame_ += frame_[0];
    frame_.erase(0, 1);
    return;
  }
  if (frame_.size() < 2) return;
  size_t size = static_cast<size_t>(static_cast<uint8_t>(frame_[1])) + 2;
  if (frame_.size() < size) return;
  ReportNotAFrame(out);
  FrameReport report;
  report.kind = FrameReport::Kind::kFrame;
  report.expected = XorChecksum(std::string_view(frame_).substr(0, size - 1));
  report.checksumOk = report.expected == static_cast<uint8_t>(frame_.back());
  report.bytes = std::move(frame_);
  frame_.clear();
  out.push_back(std::move(report));
}

std::vector<FrameReport> ReplyFramer::Feed(std::string_view bytes, BusTime now) {
  std::vector<FrameReport> out = Expire(now);
  for (char byte : bytes) Take(byte, out);
  if (!bytes.empty()) lastByte_ = now;
  return out;
}

std::optional<BusTime> ReplyFramer::Deadline() const {
  if (frame_.empty() && notFrame_.empty()) return std::nullopt;
  return lastByte_ + maxSilence_;
}

std::vector<FrameReport> ReplyFramer::Expire(BusTime now) {
  std::optional<BusTime> deadline = Deadline();
  if (!deadline || now <= *deadline) return {};
  return Flush();
}

std::vector<FrameReport> ReplyFramer::Flush() {
  std::vector<FrameReport> out;
  // A stray byte before a frame can announce a length that swallows the real frame. When
  // such a run is cut short, any well-formed frame with a right checksum inside it is
  // reported as the frame it is, and only the bytes around it as what they are.
  std::string rest = std::move(frame_);
  frame_.clear();
  size_t start = 0;
  size_t at = 0;
  while (at + 1 < rest.size()) {
    size_t size = static_cast<size_t>(static_cast<uint8_t>(rest[at + 1])) + 2;
    std::string_view candidate = std::string_view(rest).substr(at, size);
    if (size >= kShortestLength + 2 && candidate.size() == size &&
        XorChecksum(candidate.substr(0, size - 1)) == static_cast<uint8_t>(candidate.back())) {
      notFrame_.append(rest, start, at - start);
      ReportNotAFrame(out);
      FrameReport report;
      report.kind = FrameReport::Kind::kFrame;
      report.bytes = std::string(candidate);
      report.expected = static_cast<uint8_t>(candidate.back());
      report.checksumOk = true;
      out.push_back(std::move(report));
      at += size;
      start = at;
      continue;
    }
    ++at;
  }
  ReportNotAFrame(out);
  if (start < rest.size()) {
    FrameReport report;
    report.kind = FrameReport::Kind::kIncomplete;
    report.bytes = rest.substr(start);
    if (report.bytes.size() >= 2) {
      report.frameSize = static_cast<uint8_t>(report.bytes[1]) + size_t{2};
    }
    out.push_back(std::move(report));
  }
  return out;
}

std::string FormatFrameReport(const FrameReport& report) {
  std::string line = "reply: " + HexBytes(report.bytes) + "  ";
  switch (report.kind) {
    case FrameReport::Kind::kFrame:
      line += report.checksumOk ? "ok" : "BAD CHECKSUM (expected " + HexByte(report.expected) + ")";
      break;
    case FrameReport::Kind::kNotAFrame:
      line += "NOT A FRAME (no possible length byte follows)";
      break;
    case FrameReport::Kind::kIncomplete: {
      std::string count = std::to_string(report.bytes.size());
      line += report.frameSize > 0
                  ? "INCOMPLETE (" + count + " of " + std::to_string(report.frameSize) + " bytes)"
                  : "INCOMPLETE (" + count + " byte, no length)";
      break;
    }
  }
  return line;
}

}  // namespace kelvane
