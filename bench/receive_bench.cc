// How fast the user-interface thread takes received bytes: a block of random bus traffic is
// handed over through the receive buffer as the serial reader does, and the Qt event loop
// drains it, one port event a byte, through the receive handler (mode Soft, with its timers)
// and the matcher with 100 definitions. Bytes per second, and as a multiple of the bus rate.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <random>

#include "platform/common/receive_buffer.h"
#include "platform/qt/qt_pump.h"
#include "platform/sim/sim_platform.h"
#include "program/receive_path.h"
#include "program/startup.h"
#include "state/kelvane.h"

namespace kelvane {
namespace {

constexpr double kBusBytesPerSecond = 9600.0 / 11.0;

void Drain(QtPump& pump, ReceiveBuffer& buffer, Kelvane& form, uint64_t& delivered) {
  pump.Post([&] {
    buffer.Drain([&] { Drain(pump, buffer, form, delivered); },
                 [&](const SerialEvent& event) {
                   OnComm(form, event);
                   ++delivered;
                 });
  });
}

void BM_ReceiveThroughTheEventLoop(benchmark::State& state) {
  QtPump pump;
  SimPlatform sim;
  Platform seams = sim.Seams();
  Kelvane form(Platform{pump, seams.view, seams.serial, seams.windows, seams.keys, seams.power,
                        seams.profiles, seams.process, seams.programs, seams.media});
  ConnectHandlers(form);
  form.settings.iContention = kContentionSoft;
  form.settings.iIdleMinutes = 5;
  form.settings.iUrgentRebootId = -1;
  form.settings.iAppForegroundId = -1;
  form.countdown.MsgDetectTimer->SetInterval(20);
  form.countdown.TmrShutDown->SetInterval(60000);
  std::mt19937 random(7);
  for (int d = 0; d < 100; ++d) {
    IBusMsgDef def;
    def.iId = static_cast<int16_t>(d);
    def.sName = "M" + std::to_string(d);
    char hex[16];
    std::snprintf(hex, sizeof hex, "50%02X68%02X%02X", static_cast<unsigned>(random() & 0xFF),
                  static_cast<unsigned>(random() & 0xFF), static_cast<unsigned>(random() & 0xFF));
    def.sMsgTemplate = hex;
    def.iTemplateLen = static_cast<int16_t>(def.sMsgTemplate.size());
    def.bParse = true;
    form.table.IBusMsgs.push_back(def);
    form.table.IdIndex[static_cast<size_t>(d)] = static_cast<int32_t>(d);
  }
  std::string block(1 << 16, '\0');
  for (char& c : block) c = static_cast<char>(random() & 0xFF);

  ReceiveBuffer buffer(1 << 20);
  uint64_t delivered = 0;
  uint64_t bytes = 0;
  for (auto _ : state) {
    const uint64_t target = delivered + block.size();
    if (buffer.Append(block)) Drain(pump, buffer, form, delivered);
    while (delivered < target) pump.Pass();
    bytes += block.size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["x_bus_rate"] =
      benchmark::Counter(static_cast<double>(bytes) / kBusBytesPerSecond,
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReceiveThroughTheEventLoop)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvane

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
