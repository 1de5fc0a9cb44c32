// Reading a frame written as hex text.
#include "messages/frame_text.h"

#include "base/hex_text.h"
#include "config/conversions.h"
#include "frames/bus_framer.h"

namespace kelvane {
namespace {

// Turns typed hex into the bytes of one frame by taking the text through a row of checks, leaving
// through Refused at the first that fails. Their order counts: XX is looked for before the digit
// check, which would otherwise call X a bad digit, and pairs become bytes only once the digits are
// known to be valid and even in number. Length and checksum are then judged on the bytes.
FrameText Refused(std::string error) {
  FrameText result;
  result.error = std::move(error);
  return result;
}

}  // namespace

FrameText ParseFrameText(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c == ' ' || c == '\t') continue;
    digits += c;
  }
  if (digits.empty()) return Refused("no frame given: write it as hex bytes, as in 68 04 18 0A 00 ...");
  // Steps by whole pairs, so only an XX that fills a byte's place gets this message; a lone X
  // falls to the digit check below.
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    if ((digits[i] == 'X' || digits[i] == 'x') && (digits[i + 1] == 'X' || digits[i + 1] == 'x')) {
      return Refused("XX stands for any byte and cannot be sent: give every byte of the frame");
    }
  }
  for (char c : digits) {
    if (HexDigitValue(c) < 0) {
      std::string error = "\"";
      error += c;
      error += "\" is not a hex digit: write each byte as two of 0-9 and A-F";
      return Refused(error);
    }
  }
  if (digits.size() % 2 != 0) {
    return Refused("the frame has an odd number of hex digits (" + std::to_string(digits.size()) +
                   "): write each byte as two digits");
  }
  std::string bytes;
  for (size_t i = 0; i < digits.size(); i += 2) {
    bytes += static_cast<char>(HexDigitValue(digits[i]) * 16 + HexDigitValue(digits[i + 1]));
  }
  // Source, length, destination and checksum at the least.
  if (bytes.size() < 3) {
    return Refused("a frame needs at least source, length, destination and checksum; " +
                   std::to_string(bytes.size()) + " bytes given");
  }
  const size_t length = static_cast<uint8_t>(bytes[1]);
  const size_t after = bytes.size() - 2;  // bytes after the length byte
  // 68 04 18 0A 00 has length 4 and after 3, so the checksum of these five bytes is appended.
  if (length >= kShortestLength && after + 1 == length) {
    bytes += static_cast<char>(XorChecksum(bytes));
    return {bytes, ""};
  }
  if (after > 0xFF) {
    return Refused("a frame has at most 255 bytes after its length byte; " + std::to_string(after) +
                   " given");
  }
  if (after != length || length < kShortestLength) {
    std::string error = "the length byte " + HexByte(static_cast<uint8_t>(length)) +
                        " does not fit the " + std::to_string(after) +
                        " bytes after it: the right length byte is " +
                        HexByte(static_cast<uint8_t>(after)) + " with the checksum at the end";
    // With 255 bytes after the length byte there is no second suggestion: 256 does not fit in one
    // byte.
    if (after + 1 <= 0xFF) error += ", " + HexByte(static_cast<uint8_t>(after + 1)) + " without it";
    return Refused(error);
  }
  const uint8_t given = static_cast<uint8_t>(bytes.back());
  const uint8_t right = XorChecksum(std::string_view(bytes).substr(0, bytes.size() - 1));
  if (given != right) {
    return Refused("wrong checksum " + HexByte(given) + ": the right one is " + HexByte(right));
  }
  return {bytes, ""};
}

}  // namespace kelvane
