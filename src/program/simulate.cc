// The message simulation.
#include "program/simulate.h"

#include "messages/matcher.h"
#include "program/dispatcher.h"
#include "state/kelvane.h"

namespace kelvane {

void SimulateMessage(Kelvane& form) {
  View& view = form.platform.view;
  const int selected = view.ComboSelectedIndex();
  if (selected < 0) return;
  const bool logMode = form.bLogMode;
  form.bLogMode = true;
  const auto id = static_cast<int16_t>(view.ComboItemData(selected));
  const std::string bytes = form.ById(id).sBytes;
  for (char byte : bytes) MatchIncoming(form, std::string(1, byte), ProcessMsg);
  form.bLogMode = logMode;
}

}  // namespace kelvane
