// The real program under a headless sway, as a user runs it: kelvane --headless with a
// virtual bus finds the front end's window by its title at start-up, names the Wayland
// backends on standard error, and on a bus message raises the front end and types into it.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "kelvane_ini.h"
#include "wayland_test_env.h"

#ifndef KELVANE_PROGRAM
#error "KELVANE_PROGRAM must name the kelvane program, KELVANE_BUS the virtual bus"
#endif

namespace kelvane {
namespace {

using namespace std::chrono_literals;
using Stream = ToolProcess::Stream;

constexpr int kTimeoutMs = 5000;

// The car's volume button types Alt+A, an accented letter and Enter into the front end.
std::string IniText(const std::string& device) {
  test::Ini ini = test::BusIni();
  ini.settings.Set("ComDevice", device)
      .Set("SwitchedLine", "0")
      .Set("AppCaptionSendEventTo", "Car Front End")
      .Set("AppForceForeGroundOnEvent", "True");
  ini.DropDefinition("Ping").DropDefinition("Pong");
  ini.Definition("Volume").Set("KeyboardMap", "%a\xC3\xA9{ENTER}");
  return ini.Text();
}

// A private folder for the INI file, the bus traffic and the bus's link, removed at the end.
struct Folder {
  Folder()
      : path(std::filesystem::temp_directory_path() /
             ("kelvane-wayland-e2e-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path);
  }
  ~Folder() {
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
  std::filesystem::path path;
};

TEST(KelvaneWaylandEndToEnd, FindsRaisesAndTypesIntoTheFrontEnd) {
  std::string why;
  auto sway = test::SwayServer::Start(why);
  if (!sway) GTEST_SKIP() << why;
  Folder temporary;
  const std::filesystem::path& folder = temporary.path;
  std::string device = (folder / "ibus").string();
  std::ofstream(folder / "KELVANE.INI") << IniText(device);
  std::ofstream(folder / "traffic.bus") << "wait 500\n50 04 68 32 11 CK\n";

  auto target = test::StartTestClient(sway->Socket(), "Car Front End", kTimeoutMs);
  ASSERT_TRUE(target);
  auto other = test::StartTestClient(sway->Socket(), "Something Else", kTimeoutMs);
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->WaitForLine(Stream::kOut, "activated", 5s));

  ToolProcess bus;
  ASSERT_TRUE(bus.Start({KELVANE_BUS, "--link", device, "--replay",
                         (folder / "traffic.bus").string(), "--linger", "3000"}));
  for (int i = 0; i < 100 && !std::filesystem::exists(device); ++i) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(std::filesystem::exists(device));

  ToolProcess kelvane;
  ASSERT_TRUE(kelvane.Start({KELVANE_PROGRAM, "--headless", "--ini", (folder / "KELVANE.INI").string()},
                            {"WAYLAND_DISPLAY=" + sway->Socket(), "DISPLAY="}));
  EXPECT_TRUE(kelvane.WaitForLine(Stream::kErr,
                                  "kelvane: window system: Wayland foreign-toplevel management on " +
                                      sway->Socket() + "; keys: Wayland virtual keyboard",
                                  5s));
  EXPECT_TRUE(kelvane.WaitForLine(Stream::kOut, "Keystrokes were %a\xC3\xA9{ENTER}", 10s))
      << testing::PrintToString(kelvane.Seen(Stream::kOut))
      << testing::PrintToString(kelvane.Seen(Stream::kErr));

  auto lines = test::LinesUntil(*target, "key Return -", kTimeoutMs);
  ASSERT_TRUE(lines.has_value());
  EXPECT_EQ(*lines, (std::vector<std::string>{"activated", "deactivated", "activated",
                                              "key Alt_L -", "key a A", "key eacute -"}));
  kelvane.Signal(SIGTERM);
  EXPECT_EQ(kelvane.Wait(5s), 0);
  bus.Signal(SIGTERM);
  bus.Wait(5s);
}

}  // namespace
}  // namespace kelvane
