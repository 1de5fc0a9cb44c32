// The handler of the serial port's events: bus activity, as the contention mode counts it,
// marks the bus busy and reloads the idle countdown; every received byte goes to the matcher.
// Where received bytes were lost (the receive buffer overflowed) every partial match is
// abandoned; at the end of the episode its loss is reported on standard error and in the log.
#pragma once

namespace kelvane {

struct Kelvane;
struct SerialEvent;

void OnComm(Kelvane& form, const SerialEvent& event);

}  // namespace kelvane
