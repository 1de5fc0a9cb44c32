// Waking a thread out of a blocking system call that has no timeout.
#include "platform/posix/blocking_call_interrupter.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kelvane {
namespace {

TEST(BlockingCallInterrupterTest, WakesABlockedReadEvenWithTheSignalBlocked) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  BlockingCallInterrupter interrupter;

  // The thread starts with the wake signal blocked, as it would be in a program that blocks
  // signals before making threads; Enter must still let the wake through.
  sigset_t wake;
  sigemptyset(&wake);
  sigaddset(&wake, BlockingCallInterrupter::WakeSignal());
  sigset_t old;
  pthread_sigmask(SIG_BLOCK, &wake, &old);

  std::mutex mutex;
  std::condition_variable done;
  bool returned = false;
  ssize_t result = 0;
  int error = 0;
  std::thread waiter([&] {
    char byte;
    interrupter.Enter();
    ssize_t count = read(fds[0], &byte, 1);  // nothing is ever written: only a signal ends it
    int readError = errno;
    interrupter.Leave();
    std::lock_guard<std::mutex> lock(mutex);
    result = count;
    error = readError;
    returned = true;
    done.notify_all();
  });
  pthread_sigmask(SIG_SETMASK, &old, nullptr);

  // Repeat the wake until it lands, as a real caller does; bounded so a fault fails the test.
  {
    std::unique_lock<std::mutex> lock(mutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!returned && std::chrono::steady_clock::now() < deadline) {
      interrupter.Interrupt();
      done.wait_for(lock, std::chrono::milliseconds(2));
    }
  }
  if (!returned) {
    char byte = 0;  // free the thread so the test can end
    ASSERT_EQ(write(fds[1], &byte, 1), 1);
  }
  waiter.join();
  EXPECT_EQ(result, -1);
  EXPECT_EQ(error, EINTR);
  close(fds[0]);
  close(fds[1]);
}

TEST(BlockingCallInterrupterTest, InterruptWithNoWaiterDoesNothing) {
  BlockingCallInterrupter interrupter;
  interrupter.Interrupt();  // no thread has entered: must not signal anyone
  interrupter.Enter();
  interrupter.Leave();
  interrupter.Interrupt();  // the thread has left: the signal would hit the test thread
  // The process is still here and a call on this thread is not disturbed.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  char byte = 7;
  ASSERT_EQ(write(fds[1], &byte, 1), 1);
  byte = 0;
  EXPECT_EQ(read(fds[0], &byte, 1), 1);
  EXPECT_EQ(byte, 7);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace kelvane
