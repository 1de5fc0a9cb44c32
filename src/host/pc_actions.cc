/*
 * Carries out the optional parts of a definition that act on the PC. Each function returns at once
 * when its part is absent, hands the request to a platform seam and words the outcome for the log,
 * an empty failure text meaning success. The command alone can have a second outcome, which
 * arrives later through a callback.
 */
#include "host/pc_actions.h"

#include "messages/action_values.h"

namespace kelvane {
namespace {

void Log(const RunState& run, View& view, const std::string& line) {
  if (run.bLogMode) view.LogAdd(line);
}

}  // namespace

void SendDefinitionMedia(const Settings& settings, const RunState& run, const Platform& platform,
                         const IBusMsgDef& def) {
  if (!def.media) return;
  const std::string name = MediaCommandName(*def.media);
  const MediaOutcome outcome = platform.media.Send(*def.media, settings.sMediaPlayer);
  Log(run, platform.view,
      outcome.failure.empty() ? "Media was " + name + " (" + outcome.player + ")"
                              : "Media failed " + name + " (" + outcome.failure + ")");
}

void RunDefinitionCommand(const RunState& run, const Platform& platform, const IBusMsgDef& def) {
  if (def.vCommandWords.empty()) return;
  // The callback captures this copy by value, so it does not need def to exist when the program
  // ends.
  const std::string program = def.vCommandWords.front();
  // The run-time state and the view outlive every program started: the launcher is torn
  // down with the platform.
  const RunState* state = &run;
  View* view = &platform.view;
  const std::string failure = platform.programs.Start(
      def.vCommandWords, [state, view, program](const std::string& ended) {
        // bLogMode is read when the program ends, so switching the log on or off after the start
        // decides whether this line appears.
        if (!ended.empty()) Log(*state, *view, "Command failed " + program + " (" + ended + ")");
      });
  Log(run, platform.view,
      failure.empty() ? "Command was " + def.sCommand
                      : "Command failed " + program + " (" + failure + ")");
}

void RequestDefinitionPower(const RunState& run, const Platform& platform, const IBusMsgDef& def) {
  if (!def.power) return;
  const std::string name = PowerActionName(*def.power);
  const std::string refusal = platform.power.RequestPowerAction(*def.power);
  Log(run, platform.view,
      refusal.empty() ? "Power was " + name : "Power failed " + name + " (" + refusal + ")");
}

}  // namespace kelvane
