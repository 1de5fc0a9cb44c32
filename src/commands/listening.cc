// The listening commands over the seams.
#include "commands/listening.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/serial_port.h"
#include "platform/timer.h"
#include "commands/bus_monitor.h"
#include "commands/button_learner.h"
#include "commands/recording.h"
#include "state/kelvane.h"

namespace kelvane {

int RunListeningOn(Kelvane& form, const CommandLine& line, const ListeningRun& run) {
  Platform& platform = form.platform;
  std::ostream& err = *run.err;
  form.oIniFile.SetPath(run.iniPath);
  if (run.iniFound) LoadListenConfiguration(form);

  std::string error;
  if (!OpenListenPort(form.settings, platform.serial, line.devicePath, &error)) {
    err << "kelvane: cannot listen: " << error << "\n";
    return 1;
  }
  // Only now, with the port open, is an earlier recording of the same name emptied.
  std::unique_ptr<Recording> recording;
  if (line.monitor && !line.recordPath.empty()) {
    recording = Recording::Create(*run.files, line.recordPath, run.iniPath, &error);
    if (!recording) {
      err << "kelvane: " << error << "\n";
      platform.serial.Close();
      return 1;
    }
  }
  err << "kelvane: listening on " << platform.serial.DeviceName() << " at 9600 8E1"
      << (run.iniFound ? " with the definitions of " + run.iniPath : ", without an INI file")
      << "; nothing is sent. Ctrl+C ends.\n";
  err.flush();

  auto clock = [] { return BusTime(std::chrono::steady_clock::now().time_since_epoch()); };
  int status = 0;
  auto end = [&](int exitStatus) {
    status = exitStatus;
    platform.serial.Close();
    platform.pump.Quit();
  };

  std::unique_ptr<BusMonitor> monitor;
  std::unique_ptr<LearnSession> learn;
  std::function<void(std::string_view bytes)> take;
  if (line.monitor) {
    monitor = std::make_unique<BusMonitor>(form.table, platform, *run.out,
                                           recording ? &recording->Stream() : nullptr, clock);
    monitor->Start();
    take = [&](std::string_view bytes) { monitor->Take(bytes, clock()); };
  } else {
    learn = std::make_unique<LearnSession>(form, line.learnName, *run.out, clock, LearnTiming{},
                                           end);
    learn->Start();
    take = [&](std::string_view bytes) { learn->Take(bytes, clock()); };
  }

  // The end: a stop request, the output closed, or the device gone (an unplugged adapter, the
  // virtual bus ended).
  bool recordingFailed = false;
  auto synced = [&] {
    if (!recording || recordingFailed || recording->Sync()) return true;
    recordingFailed = true;
    err << "kelvane: " << recording->Error() << "\n";
    return false;
  };
  auto finish = [&](int exitStatus) {
    if (monitor) monitor->Finish();
    end(synced() ? exitStatus : 1);
  };
  if (run.watchStopRequests) run.watchStopRequests([&] { finish(learn ? 1 : 0); });
  // The run takes the port's events over from the session, which still gets every byte; the
  // device's loss comes after the last byte it delivered, so those are reported first.
  platform.serial.SetOnEvent([&](const SerialEvent& event) {
    if (event.commEvent == kCommEvReceive) take(event.input);
    if (event.commEvent != kCommEvDeviceLost) return;
    err << "kelvane: the serial device is gone\n";
    finish(monitor ? 0 : 1);
  });
  // Nobody reads the output any more (a pipe into head that ended): the run ends as a stop
  // request does, so the port is closed properly and the next program can open it.
  std::unique_ptr<Timer> outputWatch = platform.pump.CreateTimer("OutputWatch");
  outputWatch->SetOnTick([&] {
    if (!run.out->fail()) return;
    outputWatch->SetEnabled(false);
    finish(learn ? 1 : 0);
  });
  outputWatch->SetInterval(200);
  outputWatch->SetEnabled(true);
  // The recording reaches the disk twice a second: a power cut loses at most the last second.
  std::unique_ptr<Timer> sync = platform.pump.CreateTimer("RecordingSync");
  sync->SetOnTick([&] {
    if (synced()) return;
    sync->SetEnabled(false);
    finish(1);
  });
  sync->SetInterval(500);
  sync->SetEnabled(recording != nullptr);

  platform.pump.Run();
  return status;
}

}  // namespace kelvane
