// The Simulate Message button: a configured message fed to the matcher as if received.
#pragma once

namespace kelvane {

struct Kelvane;

// The click on CmdTest: feeds the selected definition's byte form to the matcher, one byte
// at a time, with logging on for the duration. Does nothing when no item is selected.
void SimulateMessage(Kelvane& form);

}  // namespace kelvane
