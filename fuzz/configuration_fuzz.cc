// A whole configuration and a byte stream through the program on the simulated platform: the
// input is the INI file, then kBusMarker and the bytes the bus delivers, then optionally
// kLinesMarker and modem-line changes. Start-up runs as the program runs it (a configuration
// error ends the program, which here ends the input). The bytes then arrive one every byte
// time and the line changes one every 5 ms, at virtual times, so that they also come in
// while a reply waits for the bus; a minute of silence follows. What --check says of the
// configuration is worked out once start-up is through.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/serial_port.h"
#include "platform/sim/sim_platform.h"
#include "commands/config_lint.h"
#include "program/settings.h"
#include "program/startup.h"
#include "state/config_values.h"
#include "state/kelvane.h"

namespace {

constexpr std::string_view kBusMarker = "\n@@BUS@@\n";
constexpr std::string_view kLinesMarker = "\n@@LINES@@\n";
constexpr int64_t kByteTimeUs = 1150;  // at 9600 baud, 8E1
constexpr const char* kFolder = "/opt/kelvane";
constexpr const char* kIniPath = "/opt/kelvane/KELVANE.INI";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelvane;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto after = [&](std::string_view text, std::string_view marker) {
    const size_t at = text.find(marker);
    return at == std::string_view::npos ? std::string_view() : text.substr(at + marker.size());
  };
  const std::string_view ini = input.substr(0, input.find(kBusMarker));
  const std::string_view rest = after(input, kBusMarker);
  const std::string_view bus = rest.substr(0, rest.find(kLinesMarker));
  const std::string_view lines = after(rest, kLinesMarker);

  SimPlatform sim(1000);
  sim.files.AddFolder(kFolder);
  sim.process.folder = kFolder;
  sim.files.Put(kIniPath, ini);
  Kelvane form(sim.Seams());
  ConnectHandlers(form);
  try {
    // Start-up waits for the target window it names: the window is there.
    form.oIniFile.SetPath(kIniPath);
    form.oIniFile.SetSection("Settings");
    const std::string caption = ReadText(form.oIniFile, kAppCaptionKey, "");
    if (!caption.empty()) sim.windows.AddWindow(1, SimWindowSystem::Window{caption});
    FormLoad(form, kIniPath);
    LintConfiguration(form);
    const int64_t start = sim.pump.NowUs();
    for (size_t i = 0; i < bus.size(); ++i) {
      sim.serial.ScheduleBytes(start + static_cast<int64_t>(i) * kByteTimeUs,
                               std::string(1, bus[i]));
    }
    for (size_t i = 0; i < lines.size(); ++i) {
      const int16_t code = static_cast<int16_t>(kCommEvCts + static_cast<uint8_t>(lines[i]) % 4);
      sim.serial.ScheduleEvent(start + static_cast<int64_t>(i) * 5000, code);
    }
    const int64_t end = std::max(static_cast<int64_t>(bus.size()) * kByteTimeUs,
                                 static_cast<int64_t>(lines.size()) * 5000);
    sim.pump.RunUntil(start + end + 60 * 1000 * 1000);
  } catch (const ProgramEnded&) {
    // A configuration error, an urgent reboot or Exit: the program is over.
  }
  return 0;
}
