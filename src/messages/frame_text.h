// A whole bus frame written as text, as a person or a script sends one: hex bytes, spaces
// allowed, "SRC LEN DST DATA... CHK". A frame one byte shorter than its length byte says
// is taken without its checksum, which is appended. Anything else that is not exactly one
// right frame is refused with a message that shows the right value.
#pragma once
#include <string>
#include <string_view>

namespace kelvane {

struct FrameText {
  std::string bytes;  // the whole frame, checksum included; empty when refused
  std::string error;  // not empty when refused: what is wrong and the right value
};

// Reads `text`: pairs of hex digits in either case, with spaces or tabs anywhere between
// the pairs. Refused: no bytes, a digit that is not hex, "XX" (a frame to send has no
// byte whose value does not matter), an odd number of digits, a length byte below 2 or one
// that fits neither the frame nor the frame without its checksum, a wrong checksum.
FrameText ParseFrameText(std::string_view text);

}  // namespace kelvane
