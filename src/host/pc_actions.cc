#include "host/pc_actions.h"

#include "messages/action_values.h"
#include "state/kelvane.h"

namespace kelvane {
namespace {

void Log(Kelvane& form, const std::string& line) {
  if (form.bLogMode) form.platform.view.LogAdd(line);
}

}  // namespace

void SendDefinitionMedia(Kelvane& form, const IBusMsgDef& def) {
  if (!def.media) return;
  const std::string name = MediaCommandName(*def.media);
  const MediaOutcome outcome = form.platform.media.Send(*def.media, form.sMediaPlayer);
  Log(form, outcome.failure.empty() ? "Media was " + name + " (" + outcome.player + ")"
                                    : "Media failed " + name + " (" + outcome.failure + ")");
}

void RunDefinitionCommand(Kelvane& form, const IBusMsgDef& def) {
  if (def.vCommandWords.empty()) return;
  const std::string program = def.vCommandWords.front();
  // The form outlives every program it starts: the launcher is torn down with the platform.
  Kelvane* owner = &form;
  const std::string failure = form.platform.programs.Start(
      def.vCommandWords, [owner, program](const std::string& ended) {
        if (!ended.empty()) Log(*owner, "Command failed " + program + " (" + ended + ")");
      });
  Log(form, failure.empty() ? "Command was " + def.sCommand
                            : "Command failed " + program + " (" + failure + ")");
}

void RequestDefinitionPower(Kelvane& form, const IBusMsgDef& def) {
  if (!def.power) return;
  const std::string name = PowerActionName(*def.power);
  const std::string refusal = form.platform.power.RequestPowerAction(*def.power);
  Log(form, refusal.empty() ? "Power was " + name : "Power failed " + name + " (" + refusal + ")");
}

}  // namespace kelvane
