// The listening commands over the seams.
#include "program/listening.h"

#include <chrono>
#include <fstream>
#include <memory>

#include "platform/timer.h"
#include "program/bus_monitor.h"
#include "program/button_learner.h"
#include "state/kelvane.h"

namespace kelvane {

// Runs the monitor or the learning session on the event loop until a stop request, a lost device
// or the session itself ends it. The recording and the port are opened first, and failure of
// either returns 1 before the loop starts. The ways out meet in one closure that stores the exit
// status, closes the port and quits the pump, after which Run returns and the stored status is
// handed back.
int RunListeningOn(Kelvane& form, const CommandLine& line, const ListeningRun& run) {
  Platform& platform = form.platform;
  std::ostream& err = *run.err;
  std::ofstream record;
  if (line.monitor && !line.recordPath.empty()) {
    // Opening truncates, so an earlier recording under this name is lost even if the port then
    // fails to open.
    record.open(line.recordPath, std::ios::out | std::ios::trunc);
    if (!record) {
      err << "kelvane: cannot write the recording " << line.recordPath << "\n";
      return 1;
    }
  }
  form.oIniFile.SetPath(run.iniPath);
  if (run.iniFound) LoadListenConfiguration(form);

  std::string error;
  if (!OpenListenPort(form, line.devicePath, &error)) {
    err << "kelvane: cannot listen: " << error << "\n";
    return 1;
  }
  err << "kelvane: listening on " << platform.serial.DeviceName() << " at 9600 8E1"
      << (run.iniFound ? " with the definitions of " + run.iniPath : ", without an INI file")
      << "; nothing is sent. Ctrl+C ends.\n";
  err.flush();

  // A steady clock keeps the times in order when the system time is changed.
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
    monitor = std::make_unique<BusMonitor>(form, *run.out, record.is_open() ? &record : nullptr,
                                           clock);
    monitor->Start();
  } else {
    learn = std::make_unique<LearnSession>(form, line.learnName, *run.out, clock, LearnTiming{},
                                           end);
    learn->Start();
  }

  // The end: a stop request, or the device gone (an unplugged adapter, the virtual bus ended).
  auto finish = [&](int exitStatus) {
    // The monitor finishes before the flush, so that anything it still writes to the recording is
    // flushed too.
    if (monitor) monitor->Finish();
    if (record.is_open()) record.flush();
    end(exitStatus);
  };
  // Stopping a monitor is its normal end (0); a learning session stopped early has failed (1).
  if (run.watchStopRequests) run.watchStopRequests([&] { finish(learn ? 1 : 0); });
  std::unique_ptr<Timer> watch = platform.pump.CreateTimer("DeviceWatch");
  watch->SetOnTick([&] {
    if (!run.deviceLost || !run.deviceLost()) return;
    watch->SetEnabled(false);
    err << "kelvane: the serial device is gone\n";
    finish(monitor ? 0 : 1);
  });
  watch->SetInterval(200);
  watch->SetEnabled(true);

  platform.pump.Run();
  return status;
}

}  // namespace kelvane
