// The event pump of the one user-interface thread. Every handler of the program runs inside
// a pass of this pump; the busy waits of the program are loops of passes, so handlers may run
// nested inside other handlers.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

namespace kelvane {

class Timer;

// Something the pump can wait on besides its own events: a file descriptor on POSIX, the
// HANDLE of an event object on Windows (as an integer).
using ReadableHandle = intptr_t;

class Pump {
 public:
  virtual ~Pump() = default;

  // Processes every pending event once: posted callables, serial events, due timer ticks,
  // clicks. Returns without blocking when nothing is pending.
  virtual void Pass() = 0;

  // Like Pass, but when nothing is pending it blocks until an event (or a timer falling due)
  // or until deadlineUs on the monotonic clock (NowUs), with that clock's precision, then
  // processes what is pending. Returns at once when the deadline has passed. The transmit's
  // waits for a free bus are loops of these, so they sleep instead of spinning and still run
  // the handlers as they come.
  virtual void PassUntil(int64_t deadlineUs) = 0;

  // The monotonic clock, in microseconds from an arbitrary start; the waits are measured on it.
  virtual int64_t NowUs() const = 0;

  // Queues a callable to run on the user-interface thread in a later pass, in posting order.
  // Safe to call from any thread.
  virtual void Post(std::function<void()> callable) = 0;

  // Runs onReadable on the user-interface thread, in a pass (nested passes too), whenever
  // `handle` is readable: on POSIX while the descriptor polls readable, hung up or failed; on
  // Windows while the event (a manual-reset one) is signalled, until onReadable resets it. A
  // waiting pass wakes for it. onReadable must take what made the handle readable, or stop
  // the watch, or it runs again in the next pass. Returns the watch's id, never 0.
  virtual int WatchReadable(ReadableHandle handle, std::function<void()> onReadable) = 0;
  // Ends a watch; its onReadable does not run again. Safe inside that onReadable itself.
  // Ids that are not watched (0, an ended watch) are ignored.
  virtual void UnwatchReadable(int watch) = 0;

  // Makes a timer that ticks through this pump. It starts disabled with interval 0. The name
  // is for diagnostics only.
  virtual std::unique_ptr<Timer> CreateTimer(const char* name) = 0;

  // Runs passes until Quit is called; the real program's main loop.
  virtual void Run() = 0;

  // Makes Run return after the current pass.
  virtual void Quit() = 0;
};

}  // namespace kelvane
