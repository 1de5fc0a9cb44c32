// Throughput of the template matcher on a random byte stream with 10, 100 and 1,000 parsed
// definitions of 5 to 8 byte templates, as bytes per second and as a multiple of the bus
// rate (9600 baud at 11 bits a byte: 872.7 bytes per second), beside the plain rule that
// offers every byte to every definition.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include "messages/matcher.h"
#include "program/dispatcher.h"
#include "platform/sim/sim_platform.h"
#include "support/plain_matcher.h"
#include "state/kelvane.h"

namespace kelvane {
namespace {

constexpr double kBusBytesPerSecond = 9600.0 / 11.0;

std::string RandomTemplate(std::mt19937& random) {
  static const char kHex[] = "0123456789ABCDEF";
  int bytes = 5 + static_cast<int>(random() % 4);
  std::string msgTemplate;
  // Bus frames start with one of a few device addresses, which makes first bytes collide
  // as they do in a real configuration.
  static const char* kSources[] = {"50", "68", "80", "3B", "C8", "F0"};
  msgTemplate += kSources[random() % 6];
  for (int b = 1; b < bytes; ++b) {
    if (random() % 10 == 0) {
      msgTemplate += "XX";
    } else {
      msgTemplate += kHex[random() % 16];
      msgTemplate += kHex[random() % 16];
    }
  }
  return msgTemplate;
}

// The same definitions and stream for both benchmarks.
struct Workload {
  std::vector<IBusMsgDef> defs;
  std::vector<std::string> stream;
};

Workload MakeWorkload(int64_t definitions) {
  Workload work;
  std::mt19937 random(42);
  for (int64_t d = 0; d < definitions; ++d) {
    IBusMsgDef def;
    def.iId = static_cast<int16_t>(d % 256);
    def.sName = "M" + std::to_string(d);
    def.sMsgTemplate = RandomTemplate(random);
    def.iTemplateLen = static_cast<int16_t>(def.sMsgTemplate.size());
    def.bParse = true;
    work.defs.push_back(def);
  }
  for (int i = 0; i < 1 << 16; ++i) work.stream.emplace_back(1, static_cast<char>(random() & 0xFF));
  return work;
}

void Report(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations());
  state.counters["x_bus_rate"] = benchmark::Counter(
      static_cast<double>(state.iterations()) / kBusBytesPerSecond, benchmark::Counter::kIsRate);
}

void BM_MatchIncoming(benchmark::State& state) {
  SimPlatform sim;
  Kelvane form(sim.Seams());
  form.settings.iUrgentRebootId = -1;
  form.settings.iAppForegroundId = -1;
  Workload work = MakeWorkload(state.range(0));
  form.table.IBusMsgs = work.defs;
  const DispatchFn dispatch = [&form](IBusMsgDef& def) { ProcessMsg(form, def); };
  size_t i = 0;
  for (auto _ : state) {
    MatchIncoming(form.table, work.stream[i], dispatch);
    i = (i + 1) & (work.stream.size() - 1);
  }
  Report(state);
}
BENCHMARK(BM_MatchIncoming)->Arg(10)->Arg(100)->Arg(1000);

// For comparison: every definition offered every byte, its piece read from the template at
// every byte, as the matching rule is written. Dispatches only reset the matches here.
void BM_PlainRule(benchmark::State& state) {
  Workload work = MakeWorkload(state.range(0));
  std::vector<IBusMsgDef>& defs = work.defs;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PlainMatchStep(defs, work.stream[i]));
    i = (i + 1) & (work.stream.size() - 1);
  }
  Report(state);
}
BENCHMARK(BM_PlainRule)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace
}  // namespace kelvane

BENCHMARK_MAIN();
