// The bus framer on any stream: the input is cut into bursts at each 0xFF 0xFE pair (a
// silence), and the pieces must keep every byte in order, be never empty, and be frames only
// where the length byte and the checksum say so. Fed byte by byte, with the silences as gaps,
// the streaming framer must give the same pieces.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "frames/bus_framer.h"
#include "commands/bus_monitor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelvane;
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> bursts(1);
  for (size_t i = 0; i < input.size(); ++i) {
    if (i + 1 < input.size() && input[i] == '\xFF' && input[i + 1] == '\xFE') {
      bursts.emplace_back();
      ++i;
    } else {
      bursts.back() += input[i];
    }
  }
  std::vector<std::string_view> views(bursts.begin(), bursts.end());
  const std::vector<BusPiece> pieces = SplitBusFrames(views);

  std::string joined;
  for (const BusPiece& piece : pieces) {
    if (piece.bytes.empty()) std::abort();
    if (piece.kind == BusPiece::Kind::kFrame) {
      const auto length = static_cast<unsigned char>(piece.bytes[1]);
      if (piece.bytes.size() < 4 || piece.bytes.size() != length + 2u) std::abort();
      if (piece.checksumOk != (XorChecksum(piece.bytes) == 0)) std::abort();
    }
    joined += piece.bytes;
  }
  std::string all;
  for (const std::string& burst : bursts) all += burst;
  if (joined != all) std::abort();

  // The streaming framer, a byte at a time, a long silence between bursts.
  using namespace std::chrono_literals;
  BusFramer framer(kMonitorSilence);
  std::vector<BusPiece> streamed;
  BusTime now{0};
  auto take = [&](std::vector<BusPiece> got) {
    streamed.insert(streamed.end(), got.begin(), got.end());
  };
  for (const std::string& burst : bursts) {
    for (char c : burst) {
      now += 1ms;
      take(framer.Feed(std::string_view(&c, 1), now));
    }
    now += 1s;
    take(framer.Expire(now));
  }
  take(framer.Flush());
  if (streamed.size() != pieces.size()) std::abort();
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (streamed[i].bytes != pieces[i].bytes || streamed[i].kind != pieces[i].kind) std::abort();
  }
  return 0;
}
