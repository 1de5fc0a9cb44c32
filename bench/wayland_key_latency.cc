// The latency from a dispatched key string to the key event at a Wayland target: under a
// headless sway, the program's keystroke path (SendKeyString over the Wayland key injector)
// types one key into the test client, which notes the steady clock when the key arrives. The
// clock is the same in both processes. Prints the median and the 99th percentile.
//
//   wayland_key_latency [--rounds N]   (default 500)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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
                        seams.profiles, seams.process});

  std::vector<long long> latencies;
  for (int round = 0; round < rounds; ++round) {
    long long sent = test::NowUs();
    if (!SendKeyString(form, "a")) {
      std::fprintf(stderr, "wayland_key_latency: the key string failed: %s\n",
                   keys.LastError().c_str());
      return 1;
    }
    auto line = target->WaitForLine(ToolProcess::Stream::kOut, "key a - @",
                                    std::chrono::milliseconds(5000));
    if (!line) {
      std::fprintf(stderr, "wayland_key_latency: key %d never arrived\n", round);
      return 1;
    }
    latencies.push_back(std::atoll(line->c_str() + line->find('@') + 1) - sent);
  }
  std::sort(latencies.begin(), latencies.end());
  auto at = [&](double share) {
    return latencies[std::min(latencies.size() - 1,
                              static_cast<size_t>(share * static_cast<double>(latencies.size())))];
  };
  std::printf("wayland_key_latency: %d key strings, dispatched to key event at the target: "
              "median %lld us, p99 %lld us, max %lld us\n",
              rounds, at(0.5), at(0.99), latencies.back());
  return 0;
}
