// The console stop requests, delivered as Windows delivers them to the handler.
#include <gtest/gtest.h>

#include "platform/win32/win32_stop_requests.h"
#include "platform/win32/win32_pump.h"
#include "platform/win32/windows_api.h"

namespace kelvane {
namespace {

TEST(Win32StopRequestsTest, CtrlCAndCtrlBreakPostTheCallableOnce) {
  Win32Pump pump;
  Win32StopRequests watcher;
  int stops = 0;
  std::string error;
  ASSERT_TRUE(watcher.Start(
      pump, [&] { ++stops; }, &error))
      << error;
  EXPECT_TRUE(Win32StopRequests::Deliver(CTRL_C_EVENT));
  EXPECT_EQ(stops, 0);  // it runs on the pump's thread, in a pass
  pump.Pass();
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(Win32StopRequests::Deliver(CTRL_BREAK_EVENT));
  pump.Pass();
  EXPECT_EQ(stops, 2);
  watcher.Stop();
  EXPECT_FALSE(Win32StopRequests::Deliver(CTRL_C_EVENT));
  pump.Pass();
  EXPECT_EQ(stops, 2);
}

TEST(Win32StopRequestsTest, OnlyOneWatcherAtATimeAndStopFreesTheSlot) {
  Win32Pump pump;
  Win32StopRequests first;
  Win32StopRequests second;
  std::string error;
  ASSERT_TRUE(first.Start(
      pump, [] {}, &error))
      << error;
  EXPECT_FALSE(second.Start(
      pump, [] {}, &error));
  EXPECT_EQ(error, "another console stop watcher is started");
  EXPECT_FALSE(first.Start(
      pump, [] {}, &error));
  EXPECT_EQ(error, "the console stop watcher is already started");
  first.Stop();
  first.Stop();  // a second Stop does nothing
  EXPECT_TRUE(second.Start(
      pump, [] {}, &error))
      << error;
}

}  // namespace
}  // namespace kelvane
