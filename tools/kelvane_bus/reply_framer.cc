// Reports of the frames the program writes back.
#include "kelvane_bus/reply_framer.h"

#include "base/hex_text.h"

namespace kelvane {

// Builds one line of text from a report: its bytes in hex, then a verdict chosen by its kind. No
// newline is added.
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
      // A frameSize of 0 means no length is known, so only the count is given; 3 bytes of 6 read
      // "INCOMPLETE (3 of 6 bytes)".
      line += report.frameSize > 0
                  ? "INCOMPLETE (" + count + " of " + std::to_string(report.frameSize) + " bytes)"
                  : "INCOMPLETE (" + count + " byte, no length)";
      break;
    }
  }
  return line;
}

}  // namespace kelvane
