// The listening commands over the seams.
#include "commands/listening.h"

#include <chrono>
#include <memory>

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
  if (line.monitor) {
    monitor = std::make_unique<BusMonitor>(form.table, platform, *run.out,
                                           recording ? &recording->Stream() : nullptr, clock);
    monitor->Start();
  } else {
    learn = std::make_unique<LearnSession>(form, line.learnName, *run.out, clock, LearnTiming{},
                                           end);
    learn->Start();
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
  std::unique_ptr<Timer> watch = platform.pump.CreateTimer("DeviceWatch");
  watch->SetOnTick([&] {
    // Nobody reads the output any more (a pipe into head that ended): the run ends as a stop
    // request does, so the port is closed properly and the next program can open it.
    if (run.out->fail()) {
      watch->SetEnabled(false);
      finish(learn ? 1 : 0);
      return;
    }
    if (!run.deviceLost || !run.deviceLost()) return;
    watch->SetEnabled(false);
    err << "kelvane: the serial device is gone\n";
    finish(monitor ? 0 : 1);
  });
  watch->SetInterval(200);
  watch->SetEnabled(true);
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
