// The simulated event pump and its timers.
#include "platform/sim/sim_pump.h"

#include <algorithm>
#include <limits>
#include <string>

#include "platform/sim/sim_journal.h"

namespace kelvane {

class SimTimer : public Timer {
 public:
  SimTimer(SimPump& pump, std::shared_ptr<SimPump::TimerState> state)
      : pump_(pump), state_(std::move(state)) {}
  ~SimTimer() override { state_->enabled = false; state_->onTick = nullptr; }

  void SetInterval(int ms) override {
    state_->interval = ms;
    Log("interval " + std::to_string(ms));
    if (state_->enabled) Restart();
  }
  int Interval() const override { return state_->interval; }

  void SetEnabled(bool enabled) override {
    state_->enabled = enabled;
    Log(enabled ? "enabled" : "disabled");
    if (enabled) Restart();
  }
  bool Enabled() const override { return state_->enabled; }

  void SetOnTick(std::function<void()> onTick) override { state_->onTick = std::move(onTick); }

 private:
  void Restart() { state_->dueUs = pump_.nowUs_ + int64_t{state_->interval} * 1000; }
  void Log(const std::string& what) {
    if (pump_.journal_) pump_.journal_->Add("timer " + state_->name + " " + what);
  }

  SimPump& pump_;
  std::shared_ptr<SimPump::TimerState> state_;
};

SimPump::SimPump(int64_t quantumUs, SimJournal* journal)
    : quantumUs_(quantumUs), journal_(journal) {}

SimPump::~SimPump() = default;

void SimPump::Pass() {
  ++passCount_;
  nowUs_ += quantumUs_;
  if (onPass_) onPass_();

  std::vector<std::function<void()>> posted;
  {
    std::lock_guard<std::mutex> lock(postedMutex_);
    posted.swap(posted_);
  }
  for (auto& callable : posted) callable();
  RunReadableWatches();

  // Scheduled callables run one at a time; a callable may pass the pump again, so the
  // map is re-read after each one.
  while (!scheduled_.empty() && scheduled_.begin()->first <= nowUs_) {
    auto callable = std::move(scheduled_.begin()->second);
    scheduled_.erase(scheduled_.begin());
    callable();
  }
  RunDueTimers();
}

void SimPump::RunDueTimers() {
  // Each due timer ticks once in this pass; its next period starts now, so late periods
  // are not queued up.
  std::vector<std::shared_ptr<TimerState>> due;
  for (auto& timer : timers_) {
    if (timer->enabled && timer->interval > 0 && timer->dueUs <= nowUs_) due.push_back(timer);
  }
  for (auto& timer : due) {
    if (!timer->enabled || timer->interval <= 0 || timer->dueUs > nowUs_) continue;
    timer->dueUs = nowUs_ + int64_t{timer->interval} * 1000;
    if (timer->onTick) timer->onTick();
  }
}

void SimPump::RunReadableWatches() {
  std::vector<int> ids;
  {
    std::lock_guard<std::mutex> lock(postedMutex_);
    for (auto& [id, watch] : watches_) {
      if (std::find(readable_.begin(), readable_.end(), watch.handle) != readable_.end()) {
        ids.push_back(id);
      }
    }
  }
  // A handler may end any watch, its own too, or pass the pump again.
  for (int id : ids) {
    auto found = watches_.find(id);
    if (found == watches_.end()) continue;
    auto onReadable = found->second.onReadable;
    (*onReadable)();
  }
}

void SimPump::SetReadable(ReadableHandle handle, bool readable) {
  std::lock_guard<std::mutex> lock(postedMutex_);
  auto found = std::find(readable_.begin(), readable_.end(), handle);
  if (readable && found == readable_.end()) readable_.push_back(handle);
  if (!readable && found != readable_.end()) readable_.erase(found);
}

int SimPump::WatchReadable(ReadableHandle handle, std::function<void()> onReadable) {
  watches_[++lastWatch_] =
      Watch{handle, std::make_shared<std::function<void()>>(std::move(onReadable))};
  return lastWatch_;
}

void SimPump::UnwatchReadable(int watch) { watches_.erase(watch); }

int64_t SimPump::NextWakeUs() const {
  int64_t next = std::numeric_limits<int64_t>::max();
  if (!scheduled_.empty()) next = scheduled_.begin()->first;
  for (auto& timer : timers_) {
    if (timer->enabled && timer->interval > 0) next = std::min(next, timer->dueUs);
  }
  return next;
}

bool SimPump::HasPosted() {
  std::lock_guard<std::mutex> lock(postedMutex_);
  if (!posted_.empty()) return true;
  // A watched handle that is readable is work for the next pass, as a posted callable is.
  for (auto& [id, watch] : watches_) {
    if (std::find(readable_.begin(), readable_.end(), watch.handle) != readable_.end()) {
      return true;
    }
  }
  return false;
}

void SimPump::SkipIdleTime(int64_t limitUs) {
  // Nothing posted: virtual time runs to just before the next event, at most to the limit,
  // so that the next pass lands on it.
  if (HasPosted()) return;
  int64_t wake = std::min(NextWakeUs(), limitUs);
  if (wake - quantumUs_ > nowUs_) nowUs_ = wake - quantumUs_;
}

void SimPump::PassWaiting(int maxMs) { PassUntil(nowUs_ + int64_t{maxMs} * 1000); }

void SimPump::PassUntil(int64_t deadlineUs) {
  SkipIdleTime(deadlineUs);  // nothing to skip once the deadline has passed
  Pass();
}

void SimPump::Post(std::function<void()> callable) {
  std::lock_guard<std::mutex> lock(postedMutex_);
  posted_.push_back(std::move(callable));
}

std::unique_ptr<Timer> SimPump::CreateTimer(const char* name) {
  auto state = std::make_shared<TimerState>();
  state->name = name;
  timers_.push_back(state);
  return std::make_unique<SimTimer>(*this, state);
}

void SimPump::Run() {
  quit_ = false;
  while (!quit_) {
    if (!HasPosted() && NextWakeUs() == std::numeric_limits<int64_t>::max()) return;
    PassWaiting(std::numeric_limits<int>::max() / 1000);
  }
}

void SimPump::Quit() { quit_ = true; }

void SimPump::ScheduleAt(int64_t atUs, std::function<void()> callable) {
  scheduled_.emplace(atUs, std::move(callable));
}

void SimPump::RunUntil(int64_t atUs) {
  // Like the real main loop, which blocks while nothing is due.
  while (nowUs_ < atUs) PassUntil(atUs);
}

}  // namespace kelvane
