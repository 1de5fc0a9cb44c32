// Carrying out one recognised message: in a fixed order the urgent reboot, raising the
// target window, the press/release deferral, the process-events switch with the switched
// line, and the actions proper (reply, keystrokes, user event, then the command and the
// power request), with a trace in the log.
// Dispatches nest: a reply's wait for the bus runs further receptions and dispatches.
#pragma once
#include <string>

namespace kelvane {

struct Kelvane;
struct IBusMsgDef;

// The separator line that ends a dispatch in the log: 75 hyphens.
extern const char* const kLogSeparator;

// Dispatches `def`, an element of form.table.IBusMsgs (changed in place).
void ProcessMsg(Kelvane& form, IBusMsgDef& def);

}  // namespace kelvane
