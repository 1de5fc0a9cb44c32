// The test pump: the shared posted queue and steady-clock timers of platform/common.
#include "test_pump.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace kelvane {

using Clock = std::chrono::steady_clock;

TestPump::TestPump() = default;

TestPump::~TestPump() {
  if (poller_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(watchMutex_);
      stopping_ = true;
    }
    Nudge();
    poller_.join();
  }
  if (nudgeFd_ >= 0) close(nudgeFd_);
}

void TestPump::Nudge() {
  uint64_t one = 1;
  if (nudgeFd_ >= 0 && write(nudgeFd_, &one, sizeof one) < 0) {
    // A full counter already means "look again".
  }
}

int TestPump::WatchReadable(ReadableHandle handle, std::function<void()> onReadable) {
  std::lock_guard<std::mutex> lock(watchMutex_);
  auto watch = std::make_shared<Watch>();
  watch->fd = static_cast<int>(handle);
  watch->onReadable = std::move(onReadable);
  watches_[++lastWatch_] = watch;
  if (nudgeFd_ < 0) nudgeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (!poller_.joinable()) poller_ = std::thread([this] { PollWatches(); });
  Nudge();
  return lastWatch_;
}

void TestPump::UnwatchReadable(int watch) {
  std::unique_lock<std::mutex> lock(watchMutex_);
  auto found = watches_.find(watch);
  if (found == watches_.end()) return;
  found->second->active = false;
  watches_.erase(found);
  Nudge();
  // A poll in progress holds the descriptor's file: closed now, it would stay open (and a
  // lock on it held) until that poll returned. The next round no longer polls it.
  const uint64_t round = pollRound_;
  roundStarted_.wait(lock, [&] { return pollRound_ != round || stopping_; });
}

void TestPump::PollWatches() {
  for (;;) {
    std::vector<pollfd> fds{{nudgeFd_, POLLIN, 0}};
    std::vector<std::shared_ptr<Watch>> polled;
    {
      std::lock_guard<std::mutex> lock(watchMutex_);
      if (stopping_) return;
      ++pollRound_;
      roundStarted_.notify_all();
      for (auto& [id, watch] : watches_) {
        if (watch->posted) continue;
        fds.push_back({watch->fd, POLLIN, 0});
        polled.push_back(watch);
      }
    }
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents != 0) {
      uint64_t count;
      if (read(nudgeFd_, &count, sizeof count) < 0) {
        // Already reset by an earlier read.
      }
    }
    std::lock_guard<std::mutex> lock(watchMutex_);
    for (size_t i = 0; i < polled.size(); ++i) {
      const std::shared_ptr<Watch>& watch = polled[i];
      if (fds[i + 1].revents == 0 || !watch->active) continue;
      watch->posted = true;
      posted_.Push([this, watch] {
        {
          // Polled again from now on, so that passes nested in the handler see new data.
          std::lock_guard<std::mutex> lock(watchMutex_);
          watch->posted = false;
          Nudge();
        }
        // Readable when it runs, as a pass of an event loop sees it: the poll may have seen
        // the descriptor again between the lines above and an earlier handler's read, and a
        // handler must not run for what that handler took already.
        pollfd now{watch->fd, POLLIN, 0};
        if (poll(&now, 1, 0) <= 0 || now.revents == 0) return;
        if (watch->active) {
          auto onReadable = watch->onReadable;  // the handler may end its own watch
          onReadable();
        }
      });
    }
  }
}

void TestPump::Pass() {
  posted_.RunQueued();
  timers_.RunDue(Clock::now());
}

int64_t TestPump::NowUs() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
      .count();
}

void TestPump::PassUntil(int64_t deadlineUs) {
  const int64_t left = deadlineUs - NowUs();
  PassWaiting(left <= 0 ? 0 : static_cast<int>((left + 999) / 1000));
}

void TestPump::PassWaiting(int maxMs) {
  auto until = Clock::now() + std::chrono::milliseconds(std::max(maxMs, 0));
  if (auto due = timers_.EarliestDue()) until = std::min(until, *due);
  posted_.WaitFor(1, until);
  Pass();
}

void TestPump::Post(std::function<void()> callable) { posted_.Push(std::move(callable)); }

std::unique_ptr<Timer> TestPump::CreateTimer(const char*) { return timers_.Create(); }

void TestPump::Run() {
  quit_ = false;
  while (!quit_) PassWaiting(100);
}

void TestPump::Quit() { quit_ = true; }

size_t TestPump::Pending() const { return posted_.Size(); }

bool TestPump::WaitForPending(size_t count, std::chrono::milliseconds timeout) {
  return posted_.WaitFor(count, Clock::now() + timeout);
}

bool TestPump::PassUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return done();
    PassWaiting(static_cast<int>(std::min<long long>(left.count(), 50)));
  }
  return true;
}

}  // namespace kelvane
