// Frames to send read from any text, and request lines cut from any bytes: an accepted frame
// is one whole frame (its length byte fits, its checksum is right) that reads back the same
// from its own hex text, and no request line is ever longer than the limit.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/hex_text.h"
#include "frames/bus_framer.h"
#include "messages/frame_text.h"
#include "platform/common/control_lines.h"
#include "platform/control_channel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelvane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const FrameText frame = ParseFrameText(text);
  if (frame.bytes.empty() == frame.error.empty()) std::abort();
  if (!frame.bytes.empty()) {
    const std::string& bytes = frame.bytes;
    if (bytes.size() < 4 || static_cast<uint8_t>(bytes[1]) != bytes.size() - 2) std::abort();
    if (XorChecksum(bytes) != 0) std::abort();
    if (ParseFrameText(HexBytes(bytes)).bytes != bytes) std::abort();
  }

  ControlLines lines;
  for (size_t at = 0; at < size; at += 7) lines.Add(text.data() + at, std::min<size_t>(7, size - at));
  while (std::optional<std::string> request = lines.Next()) {
    if (request->size() > kControlMaxRequestBytes) std::abort();
    if (request->find('\n') != std::string::npos) std::abort();
  }
  return 0;
}
