// A whole configuration and a byte stream through the program on the simulated platform: the
// input is the INI file, then kBusMarker, then the bytes the bus delivers. Start-up runs as
// the program runs it (a configuration error ends the program, which here ends the input);
// each byte then goes through the receive handler, with virtual time passing between bytes
// so that the gap timer and replies run, and a minute of silence after the last byte.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/serial_port.h"
#include "platform/sim/sim_platform.h"
#include "program/receive_path.h"
#include "program/settings.h"
#include "program/startup.h"
#include "state/config_values.h"
#include "state/kelvane.h"

namespace {

constexpr std::string_view kBusMarker = "\n@@BUS@@\n";
constexpr const char* kFolder = "/opt/kelvane";
constexpr const char* kIniPath = "/opt/kelvane/KELVANE.INI";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelvane;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t marker = input.find(kBusMarker);
  const std::string_view ini = input.substr(0, marker);
  const std::string_view bus =
      marker == std::string_view::npos ? std::string_view() : input.substr(marker + kBusMarker.size());

  // A pass every virtual millisecond: start-up's calibration then takes 500 passes, not the
  // 50,000 of the unit tests' finer clock.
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
    const std::string caption = ReadText(form, kAppCaptionKey, "");
    if (!caption.empty()) sim.windows.AddWindow(1, SimWindowSystem::Window{caption});
    FormLoad(form, kIniPath);
    for (char byte : bus) {
      SerialEvent event;
      event.commEvent = kCommEvReceive;
      event.input = std::string(1, byte);
      OnComm(form, event);
      sim.pump.RunFor(1150);  // one byte time at 9600 baud
    }
    sim.pump.RunFor(60 * 1000 * 1000);
  } catch (const ProgramEnded&) {
    // A configuration error, an urgent reboot or Exit: the program is over.
  }
  return 0;
}
