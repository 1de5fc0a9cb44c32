// When each byte goes onto the line.
#include "kelvane_bus/pacing.h"

#include <algorithm>

namespace kelvane {

PacingSchedule::PacingSchedule(BusTime byteTime, BusTime frameGap)
    : byteTime_(byteTime), frameGap_(frameGap) {}

void PacingSchedule::Restart(BusTime at) {
  haveLast_ = false;
  anchor_ = at;
}

void PacingSchedule::AddPause(BusTime pause) { pause_ += pause; }

BusTime PacingSchedule::LineFreeAt() const {
  return haveLast_ ? lastStart_ + byteTime_ : anchor_;
}

BusTime PacingSchedule::NextStart(bool startsFrame) const {
  if (!startsFrame) return LineFreeAt();
  // No gap is owed before the first frame after a restart.
  BusTime silence = haveLast_ ? std::max(pause_, frameGap_) : pause_;
  return LineFreeAt() + silence;
}

void PacingSchedule::ByteStarted(BusTime planned, BusTime actual) {
  // A byte written less than one byte time late keeps its place on the grid; a later one
  // starts a new grid, since catching up would send bytes closer together than the bus does.
  lastStart_ = actual - planned > byteTime_ ? actual : planned;
  haveLast_ = true;
  pause_ = BusTime{0};
}

BusTime PacingSchedule::QuietAt() const { return LineFreeAt() + pause_; }

}  // namespace kelvane
