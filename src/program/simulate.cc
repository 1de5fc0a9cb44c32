// The message simulation.
#include "program/simulate.h"

#include "messages/matcher.h"
#include "program/dispatcher.h"
#include "state/kelvane.h"

namespace kelvane {

// Replays a copy of the selected definition's bytes through the same MatchIncoming and ProcessMsg
// pair that OnComm uses, so a match is really dispatched; log mode is forced on meanwhile and then
// put back as it was.
void SimulateMessage(Kelvane& form) {
  View& view = form.platform.view;
  const int selected = view.ComboSelectedIndex();
  if (selected < 0) return;
  const bool logMode = form.run.bLogMode;
  form.run.bLogMode = true;
  const auto id = static_cast<int16_t>(view.ComboItemData(selected));
  const std::string bytes = form.table.ById(id).sBytes;
  const DispatchFn dispatch = [&form](IBusMsgDef& def) { ProcessMsg(form, def); };
  for (char byte : bytes) MatchIncoming(form.table, std::string(1, byte), dispatch);
  form.run.bLogMode = logMode;
}

}  // namespace kelvane
