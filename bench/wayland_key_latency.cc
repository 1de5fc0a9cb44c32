// The latency from a dispatched key string to the key event at a Wayland target: under a
// headless sway, the program's keystroke path (SendKeyString over the Wayland key injector)
// types one key into the test client, which notes the steady clock when the key arrives. The
// clock is the same in both processes. Prints the median and the 99th percentile, for a
// character of the keymap and for characters that each need a spare key code and a new
// keymap first.
//
//   wayland_key_latency [--rounds N]   (default 500)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/text_decoding.h"
#include "host/keystrokes.h"
#include "platform/sim/sim_platform.h"
#include "platform/wayland/wayland_key_injector.h"
#include "platform/wayland/wlr_virtual_keyboard.h"
#include "state/kelvane.h"
#include "wayland_test_env.h"

using namespace kelvane;

int main(int argc, char** argv) {
  int rounds = 500;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: wayland_key_latency [--rounds N]\n");
      return 2;
    }
  }
  std::string why;
  auto sway = test::SwayServer::Start(why);
  if (!sway) {
    std::printf("wayland_key_latency: SKIPPED: %s\n", why.c_str());
    return 0;
  }
  WaylandKeyInjector keys(std::make_unique<WlrVirtualKeyboard>(sway->Socket()));
  auto target = test::StartTestClient(sway->Socket(), "Latency target", 5000, true);
  if (!target || !target->WaitForLine(ToolProcess::Stream::kOut, "activated",
                                      std::chrono::milliseconds(5000))) {
    std::fprintf(stderr, "wayland_key_latency: the target did not start\n");
    return 1;
  }
  SimPlatform sim;
  Platform seams = sim.Seams();
  Kelvane form(Platform{seams.pump, seams.view, seams.serial, seams.windows, keys, seams.power,
                        seams.profiles, seams.process, seams.programs, seams.media});

  // Types each key string once and reports the latencies; false when one failed.
  auto measure = [&](const char* what, auto keysOfRound, auto arrivedLine) {
    std::vector<long long> latencies;
    for (int round = 0; round < rounds; ++round) {
      std::string keysText = keysOfRound(round);
      long long sent = test::NowUs();
      if (!SendKeyString(form.platform.keys, form.platform.decodeConfigText, keysText)) {
        std::fprintf(stderr, "wayland_key_latency: %s failed: %s\n", keysText.c_str(),
                     keys.LastError().c_str());
        return false;
      }
      auto line = target->WaitForLine(ToolProcess::Stream::kOut, arrivedLine(round),
                                      std::chrono::milliseconds(5000));
      if (!line) {
        std::fprintf(stderr, "wayland_key_latency: key %d never arrived\n", round);
        return false;
      }
      latencies.push_back(std::atoll(line->c_str() + line->find('@') + 1) - sent);
    }
    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double share) {
      return latencies[std::min(latencies.size() - 1,
                                static_cast<size_t>(share * static_cast<double>(latencies.size())))];
    };
    std::printf("wayland_key_latency: %s, %d key strings, dispatched to key event at the "
                "target: median %lld us, p99 %lld us, max %lld us\n",
                what, rounds, at(0.5), at(0.99), latencies.back());
    return true;
  };

  bool ok = measure(
      "a key of the keymap", [](int) { return std::string("a"); },
      [](int) { return std::string("key a - @"); });
  // Greek and Cyrillic letters in turn, more of them than there are spare codes, so that
  // every round gives a code a new character and sends the keymap again.
  constexpr int kDistinct = 200;
  ok = ok && measure(
                 "a character needing a new keymap",
                 [](int round) {
                   std::string text;
                   AppendUtf8(static_cast<char32_t>(0x400 + round % kDistinct), text);
                   return text;
                 },
                 [](int) { return std::string(" - @"); });
  if (!ok) return 1;
  return 0;
}
