// The program's tail, shared by the mains.
#include "commands/run_program.h"

#include "commands/config_check.h"
#include "commands/listening.h"
#include "program/startup.h"
#include "state/kelvane.h"

namespace kelvane {
namespace {

// Builds a Kelvane on the given platform and runs it to an exit status, either as the window
// program or as a listening run. Both start their stop requests through one helper, where a
// failure is reported but does not end the run.
void StartStopRequests(ProgramParts& parts, std::function<void()> onStop) {
  std::string error;
  if (!parts.stopRequests->Start(parts.platform.pump, std::move(onStop), &error)) {
    *parts.err << "kelvane: " << parts.stopRequestsName << " will end the program at once: "
               << error << "\n";
  }
}

}  // namespace

int RunProgram(const CommandLine& line, const IniChoice& ini, ProgramParts& parts) {
  Kelvane form(parts.platform);
  ConnectHandlers(form);
  if (!ini.problem.empty()) ReportUnreadableIni(form, ini.path, ini.problem);
  // A check returns before stop requests are watched or a control channel is opened.
  if (line.check) return CheckConfiguration(form, ini.path, *parts.out, parts.err, line.strict);

  // Also while start-up still waits (for the target window, or in a message box).
  StartStopRequests(parts, [&form] { EndOnStopRequest(form); });
  std::string why;
  // Declared after form, so the channel is destroyed before it; RunForm gets a plain pointer, null
  // when there is no channel.
  std::unique_ptr<ControlChannel> control = parts.openControl ? parts.openControl(&why) : nullptr;
  if (!control && !why.empty()) {
    *parts.err << "kelvane: kelvane --send cannot reach this program: " << why << "\n";
  }
  return RunForm(form, ini.path, control.get());
}

int RunListeningProgram(const CommandLine& line, const IniChoice& ini, ProgramParts& parts) {
  // An unreadable file ends the run only when the command line named it; otherwise iniFound
  // becomes false.
  if (!ini.problem.empty() && !line.iniPath.empty()) {
    *parts.err << "kelvane: cannot read the INI file " << ini.path << ": " << ini.problem << "\n";
    return kExitConfigError;
  }
  Kelvane form(parts.platform);
  ListeningRun run;
  run.iniPath = ini.path;
  run.iniFound = ini.problem.empty();
  run.out = parts.out;
  run.err = parts.err;
  run.files = parts.files;
  // Holds parts by reference, and watching begins only when this is called.
  run.watchStopRequests = [&parts](std::function<void()> onStop) {
    StartStopRequests(parts, std::move(onStop));
  };
  return RunListeningOn(form, line, run);
}

}  // namespace kelvane
