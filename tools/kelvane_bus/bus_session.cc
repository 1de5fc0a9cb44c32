// The running virtual bus.
#include "kelvane_bus/bus_session.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/hex_text.h"
#include "kelvane_bus/stop_signals.h"

namespace kelvane {
namespace {

// Runs the bus in one thread around a poll loop. Take turns parsed lines into items, from the
// replay file or from standard input, and SendDue moves them from queue_ through frame_ to the
// device, one byte at a time as schedule_ allows. Bytes coming back pass through framer_ to Print,
// which matches whole frames against expecting_ or keeps them in written_. For a replay,
// LoadReplay must succeed before Run, since Run then does not read standard input and would wait
// for inputDone_ without end.
void Note(const std::string& text) {
  std::fprintf(stderr, "kelvane-bus: %s\n", text.c_str());
  std::fflush(stderr);
}

void Out(const std::string& line) {
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

// Checks for a client now and then when the system cannot announce opens of the device.
constexpr BusTime kClientCheck = std::chrono::milliseconds(100);
// Waits this long before writing again after the device's buffer was full.
constexpr BusTime kFullRetry = std::chrono::milliseconds(5);

}  // namespace

BusSession::BusSession(const BusOptions& options, const PseudoTerminal& terminal)
    : options_(options),
      terminal_(terminal),
      schedule_(kByteTime, options.gap),
      framer_(kReplySilence) {}

BusTime BusSession::Now() {
  return std::chrono::duration_cast<BusTime>(
      std::chrono::steady_clock::now().time_since_epoch());
}

void BusSession::Take(std::vector<NumberedLine> lines, std::vector<Item>& into) {
  for (NumberedLine& numbered : lines) {
    BusLine& line = numbered.line;
    switch (line.kind) {
      case BusLine::Kind::kFrame:
        into.push_back({std::move(line.bytes), BusTime{0}, false, numbered.number});
        break;
      case BusLine::Kind::kWait:
        // Empty bytes mark this item as a pause; SendDue tells pauses from frames by that alone.
        into.push_back({std::string(), line.wait});
        break;
      case BusLine::Kind::kExpect:
        into.push_back({std::move(line.bytes), line.wait, true, numbered.number});
        break;
      case BusLine::Kind::kError:
        // A bad line is reported and dropped, so the lines after it are still used.
        std::fprintf(stderr, "line %d: %s\n", numbered.number, line.error.c_str());
        std::fflush(stderr);
        break;
      case BusLine::Kind::kNothing:
        break;
    }
  }
}

bool BusSession::LoadReplay(std::string* error) {
  std::ifstream file(options_.replayFile, std::ios::binary);
  if (!file) {
    *error = "cannot read " + options_.replayFile + ": " + std::strerror(errno);
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  BusTextReader reader;
  Take(reader.Add(text.str()), script_);
  Take(reader.Finish(), script_);
  // Looping over pauses alone would keep SendDue refilling the queue without ever returning.
  bool anyFrame = std::any_of(script_.begin(), script_.end(),
                              [](const Item& item) { return !item.bytes.empty(); });
  if (options_.loop && !anyFrame) {
    *error = options_.replayFile + " has no frame to send, so there is nothing to loop";
    return false;
  }
  // Copied rather than moved, because SendDue refills the queue from script_ when looping.
  queue_.assign(script_.begin(), script_.end());
  inputDone_ = true;
  return true;
}

void BusSession::Print(const std::vector<FrameReport>& reports) {
  for (const FrameReport& report : reports) {
    Out(FormatFrameReport(report));
    // Frames cut short or with a wrong checksum are printed but never meet an expect line.
    if (report.kind != FrameReport::Kind::kFrame || !report.checksumOk) continue;
    const BusTime now = Now();
    // The matching frame is not stored as well, so one written frame cannot meet two expect lines.
    // Any other whole frame is kept for a later one.
    if (expecting_ && report.bytes == expecting_->bytes) {
      Met(*expecting_, now);
      expecting_.reset();
      continue;
    }
    written_.emplace_back(report.bytes, now);
    if (written_.size() > kWrittenKept) written_.pop_front();
  }
}

// The sign of the difference picks the wording: a frame at 1250 ms for a line reached at 1200 ms
// "came 50 ms after", while one at 1170 ms gives -30 and "had come before".
void BusSession::Met(const Expectation& expectation, BusTime at) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at - expectation.since);
  Out("expected: " + HexBytes(expectation.bytes) +
      (ms.count() >= 0 ? " came " + std::to_string(ms.count()) + " ms after line "
                       : " had come before line ") +
      std::to_string(expectation.line) + " was reached");
}

// Returns true when the frame was already written, and SendDue goes on at once. Otherwise it sets
// expecting_, which holds back all sending until Print clears it.
bool BusSession::Reach(const Item& item, BusTime at) {
  Expectation expectation{item.bytes, at, at + item.pause, item.line};
  for (auto it = written_.begin(); it != written_.end(); ++it) {
    if (it->first != item.bytes) continue;
    Met(expectation, it->second);
    // Erases up to and including the match: with A, B, C kept and B expected, only C stays. Met
    // has to run first, as it uses the erased entry's time.
    written_.erase(written_.begin(), it + 1);  // what came before it is not awaited either
    return true;
  }
  expecting_ = expectation;
  return false;
}

void BusSession::Disconnected() {
  connected_ = false;
  // The client that began this reply can no longer finish it, so the framer is emptied before
  // another one connects.
  Print(framer_.Flush());
  // Above zero only while a frame is partly sent. frame_ itself is kept, so after 3 of 8 bytes all
  // 8 go out again.
  if (nextByte_ > 0) {
    // The next program to open the device gets the interrupted frame whole.
    Note("the device was closed in the middle of a frame; it is sent again from its start "
         "when the device is opened again");
    nextByte_ = 0;
  } else if (!frame_.empty() || !queue_.empty() || !inputDone_ || options_.loop) {
    Note("the device was closed; sending waits until it is opened again");
  } else {
    Note("the device was closed");
  }
}

void BusSession::CheckClient(BusTime now) {
  // Drained before asking for the state: an open or close that happens in between leaves the watch
  // readable and brings another check.
  terminal_.DrainWatch();
  bool present = terminal_.ClientPresent();
  if (present == connected_) return;
  if (!present) {
    Disconnected();
    return;
  }
  connected_ = true;
  sendFrom_ = now + options_.settle;
  // Waits before the first frame count from the end of the settle time: with 100 ms to settle and
  // a wait of 50 ms, the first byte is planned 150 ms after the opening was seen.
  schedule_.Restart(sendFrom_);
  Note("the device is open; sending begins in " + std::to_string(options_.settle.count()) + " ms");
}

void BusSession::ReadReplies(BusTime now) {
  char buffer[512];
  for (;;) {
    ssize_t size = read(terminal_.MasterFd(), buffer, sizeof buffer);
    if (size > 0) {
      Print(framer_.Feed(std::string_view(buffer, static_cast<size_t>(size)), now));
      continue;
    }
    if (size < 0 && errno == EINTR) continue;
    // EAGAIN: all read. EIO: the client is gone, which CheckClient sees.
    return;
  }
}

void BusSession::ReadInput() {
  char buffer[4096];
  ssize_t size = read(STDIN_FILENO, buffer, sizeof buffer);
  if (size < 0 && (errno == EINTR || errno == EAGAIN)) return;
  std::vector<Item> items;
  if (size > 0) {
    Take(inputReader_.Add(std::string_view(buffer, static_cast<size_t>(size))), items);
  } else {
    // Reached at the end of the input and on a read error alike; Finish still yields a last line
    // without a line break.
    Take(inputReader_.Finish(), items);
    inputDone_ = true;
  }
  queue_.insert(queue_.end(), items.begin(), items.end());
}

// Sends what is due at `now` and returns at the first thing that has to wait; Run calls it again
// on every turn.
void BusSession::SendDue(BusTime now) {
  if (!connected_ || now < sendFrom_ || expecting_) return;
  if (retryAt_ && now < *retryAt_) return;
  retryAt_.reset();
  for (;;) {
    if (frame_.empty()) {
      if (queue_.empty() && options_.loop) queue_.assign(script_.begin(), script_.end());
      if (queue_.empty()) return;
      if (queue_.front().expect) {
        // Reached where the next frame could begin, after the waits written before it; its
        // time runs from now, which is later than that where an earlier expect line held
        // the replay.
        if (schedule_.NextStart(true) > now) return;
        Item item = std::move(queue_.front());
        queue_.pop_front();
        if (!Reach(item, now)) return;
        continue;
      }
      Item item = std::move(queue_.front());
      queue_.pop_front();
      if (item.bytes.empty()) {
        // Pauses add up until the next frame: two waits of 30 ms give 60 ms of silence, while a
        // single 5 ms wait gives way to a 20 ms gap.
        schedule_.AddPause(item.pause);
        continue;
      }
      frame_ = std::move(item.bytes);
      nextByte_ = 0;
    }
    BusTime planned = schedule_.NextStart(nextByte_ == 0);
    if (planned > now) return;
    ssize_t written = write(terminal_.MasterFd(), &frame_[nextByte_], 1);
    if (written != 1) {
      // The planned time has already passed here, so without retryAt_ NextWake would ask for an
      // immediate wake-up and Run would spin.
      if (written < 0 && (errno == EAGAIN || errno == EINTR)) {
        // The program is not reading; the byte goes out once there is room again.
        retryAt_ = now + kFullRetry;
      }
      return;
    }
    // A byte planned for 10.0 ms and written at 10.3 puts the next at about 11.146; written at
    // 13.0, it moves the next to about 14.146.
    schedule_.ByteStarted(planned, now);
    if (++nextByte_ == frame_.size()) {
      Out("sent: " + HexBytes(frame_));
      frame_.clear();
      nextByte_ = 0;
    }
  }
}

bool BusSession::Finished(BusTime now) const {
  if (options_.loop || !inputDone_ || !queue_.empty() || !frame_.empty() || expecting_) {
    return false;
  }
  // If the last byte was planned for 1000 ms, linger is 500 ms and no wait follows, the run ends
  // at about 1501.146 ms.
  return now >= schedule_.QuietAt() + options_.linger;
}

std::optional<BusTime> BusSession::NextWake(BusTime now) const {
  std::optional<BusTime> wake;
  auto consider = [&](BusTime at) {
    if (!wake || at < *wake) wake = at;
  };
  if (expecting_) consider(expecting_->due);
  // Follows the early returns of SendDue, so that the wake-up falls when sending can go on.
  if (connected_ && !expecting_ && (!frame_.empty() || !queue_.empty() || options_.loop)) {
    if (now < sendFrom_) {
      consider(sendFrom_);
    } else if (retryAt_) {
      consider(*retryAt_);
    } else {
      consider(schedule_.NextStart(nextByte_ == 0));
    }
  }
  if (std::optional<BusTime> deadline = framer_.Deadline()) consider(*deadline + BusTime{1});
  if (!options_.loop && inputDone_ && queue_.empty() && frame_.empty()) {
    consider(schedule_.QuietAt() + options_.linger);
  }
  if (!connected_ && terminal_.WatchFd() < 0) consider(now + kClientCheck);
  return wake;
}

int BusSession::Run(const sigset_t& waitMask) {
  bool readStdin = options_.replayFile.empty();
  BusTime now = Now();
  // Gives the linger time a starting point even if no program opens the device; otherwise it would
  // count from the clock's epoch.
  schedule_.Restart(now);
  CheckClient(now);
  if (!connected_) Note("waiting for a program to open " + terminal_.DevicePath());
  while (!StopRequested()) {
    now = Now();
    SendDue(now);
    Print(framer_.Expire(now));
    if (expecting_ && now >= expecting_->due) {
      if (connected_) ReadReplies(now);  // what came in just before the time ran out
      // Tested again because ReadReplies may have brought the frame, in which case Print has
      // cleared expecting_.
      if (expecting_) {
        const std::string text =
            HexBytes(expecting_->bytes) + " did not come within " +
            std::to_string(
                std::chrono::duration_cast<std::chrono::milliseconds>(expecting_->due - expecting_->since)
                    .count()) +
            " ms of line " + std::to_string(expecting_->line);
        Out("expected: " + text);
        Note("line " + std::to_string(expecting_->line) + ": expected frame " + text);
        Print(framer_.Flush());
        return kExpectFailed;
      }
    }
    if (Finished(now)) break;

    pollfd fds[3];
    nfds_t count = 0;
    int masterIndex = -1, watchIndex = -1, inputIndex = -1;
    // Left out while no client is there: the master would report a hang-up at once and the wait
    // would never sleep.
    if (connected_) {
      masterIndex = static_cast<int>(count);
      fds[count++] = {terminal_.MasterFd(), POLLIN, 0};
    }
    if (terminal_.WatchFd() >= 0) {
      watchIndex = static_cast<int>(count);
      fds[count++] = {terminal_.WatchFd(), POLLIN, 0};
    }
    if (readStdin && !inputDone_) {
      inputIndex = static_cast<int>(count);
      fds[count++] = {STDIN_FILENO, POLLIN, 0};
    }
    std::optional<BusTime> wake = NextWake(now);
    timespec timeout{};
    if (wake) {
      // A wake-up time already past becomes a zero wait, since ppoll rejects a negative timeout.
      BusTime left = std::max(*wake - now, BusTime{0});
      timeout.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
      timeout.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
    }
    int ready = ppoll(fds, count, wake ? &timeout : nullptr, &waitMask);
    if (ready < 0) {
      if (errno == EINTR) continue;
      Note(std::string("poll failed: ") + std::strerror(errno));
      return 1;
    }
    now = Now();
    if (masterIndex >= 0 && (fds[masterIndex].revents & POLLIN)) ReadReplies(now);
    bool hangUp = masterIndex >= 0 && (fds[masterIndex].revents & (POLLHUP | POLLERR));
    bool watched = watchIndex >= 0 && fds[watchIndex].revents != 0;
    if (hangUp || watched || (!connected_ && terminal_.WatchFd() < 0)) {
      // Takes the client's last bytes before CheckClient can flush the framer.
      if (hangUp) ReadReplies(now);
      CheckClient(now);
    }
    if (inputIndex >= 0 && fds[inputIndex].revents != 0) ReadInput();
  }
  Print(framer_.Flush());
  return 0;
}

}  // namespace kelvane
