// Splits the bytes the program writes back onto the bus into frames, with the framer of the
// core (frames/bus_framer.h): every byte received ends up in exactly one report, in order.
#pragma once
#include <string>

#include "frames/bus_framer.h"

namespace kelvane {

using FrameReport = BusPiece;
using ReplyFramer = BusFramer;

// One line of output: "reply: 68 04 18 0A 00 7E  ok", "... BAD CHECKSUM (expected 7F)" etc.
std::string FormatFrameReport(const FrameReport& report);

}  // namespace kelvane
