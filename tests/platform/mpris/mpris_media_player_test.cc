// The media player against a private session bus: a dbus-daemon of the test's own with
// players of our own on it (mpris_test_player.py), which print every command they receive.
// The tests skip when the daemon or a player cannot be started.
#include "platform/mpris/mpris_media_player.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kelvane {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kTimeout{10000};

// Reads one line from `fd` within kTimeout; nothing when the writer says nothing in time.
std::optional<std::string> ReadLine(int fd) {
  std::string line;
  const auto deadline = Clock::now() + kTimeout;
  while (Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char c = 0;
    if (read(fd, &c, 1) <= 0) return std::nullopt;
    if (c == '\n') return line;
    line.push_back(c);
  }
  return std::nullopt;
}

// A child process with its standard input and output on pipes; standard error is the
// test's. Its input is closed, then it is killed and reaped, when dropped.
class Child {
 public:
  bool Start(const std::vector<std::string>& argv) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      execv(args[0], args.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
    return pid_ > 0;
  }
  ~Child() {
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  // The next line it prints, without the " @time" a player adds.
  std::optional<std::string> Line() {
    std::optional<std::string> line = ReadLine(output_);
    if (line) line = line->substr(0, line->find(" @"));
    return line;
  }
  void Say(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
};

class MprisMediaPlayerTest : public testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "no dbus-daemon";
    ASSERT_TRUE(daemon_.Start({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nosyslog",
                               "--print-address=1"}));
    std::optional<std::string> address = daemon_.Line();
    if (!address || address->empty()) GTEST_SKIP() << "dbus-daemon did not start";
    setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
  }

  // A test player owning org.mpris.MediaPlayer2.`name`, once it said it is ready.
  Child& StartPlayer(const std::string& name, const std::string& status = "Stopped",
                     const std::string& volume = "0.5") {
    auto player = std::make_unique<Child>();
    players_.push_back(std::move(player));
    Child& started = *players_.back();
    const bool ok = started.Start({"/usr/bin/python3", KELVANE_MPRIS_TEST_PLAYER, name,
                                   "--status", status, "--volume", volume}) &&
                    started.Line() == "ready";
    if (!ok) ADD_FAILURE() << "the test player " << name << " did not start (python3-dbus?)";
    return started;
  }

  Child daemon_;
  std::vector<std::unique_ptr<Child>> players_;
};

TEST_F(MprisMediaPlayerTest, EachCommandReachesThePlayer) {
  Child& player = StartPlayer("kelvanetest", "Paused", "0.5");
  MprisMediaPlayer media;
  const struct {
    MediaCommand command;
    const char* received;
  } cases[] = {
      {MediaCommand::PlayPause, "PlayPause"}, {MediaCommand::Play, "Play"},
      {MediaCommand::Pause, "Pause"},         {MediaCommand::Stop, "Stop"},
      {MediaCommand::Next, "Next"},           {MediaCommand::Previous, "Previous"},
      {MediaCommand::VolumeUp, "Volume 0.55"}, {MediaCommand::VolumeDown, "Volume 0.50"},
  };
  for (const auto& c : cases) {
    const MediaOutcome outcome = media.Send(c.command, "");
    EXPECT_EQ(outcome.failure, "") << c.received;
    EXPECT_EQ(outcome.player, "kelvanetest");
    EXPECT_EQ(player.Line(), c.received);
  }
}

// The volume stays within 0 and 1.
TEST_F(MprisMediaPlayerTest, TheVolumeIsClamped) {
  Child& loud = StartPlayer("loud", "Playing", "0.98");
  Child& quiet = StartPlayer("quiet", "Paused", "0.03");
  MprisMediaPlayer media;
  EXPECT_EQ(media.Send(MediaCommand::VolumeUp, "loud").failure, "");
  EXPECT_EQ(loud.Line(), "Volume 1.00");
  EXPECT_EQ(media.Send(MediaCommand::VolumeDown, "quiet").failure, "");
  EXPECT_EQ(quiet.Line(), "Volume 0.00");
}

// The player that plays wins over an idle one, even one whose name comes first.
TEST_F(MprisMediaPlayerTest, ThePlayingPlayerIsChosen) {
  Child& idle = StartPlayer("aaidle", "Paused");
  Child& playing = StartPlayer("zzplaying", "Playing");
  MprisMediaPlayer media;
  EXPECT_EQ(media.Send(MediaCommand::Next, "").player, "zzplaying");
  EXPECT_EQ(playing.Line(), "Next");
  // Once it pauses, the one that played last is still the one.
  EXPECT_EQ(media.Send(MediaCommand::Pause, "").player, "zzplaying");
  EXPECT_EQ(playing.Line(), "Pause");
  EXPECT_EQ(media.Send(MediaCommand::Next, "").player, "zzplaying");
  EXPECT_EQ(playing.Line(), "Next");
  // The idle player played last now: it was started and paused from outside Kelvane.
  media.Follow();
  idle.Say("status Playing");
  EXPECT_EQ(idle.Line(), "status Playing");
  idle.Say("status Paused");
  EXPECT_EQ(idle.Line(), "status Paused");
  EXPECT_EQ(media.Send(MediaCommand::Previous, "").player, "aaidle");
  EXPECT_EQ(idle.Line(), "Previous");
}

// With none playing and none seen playing, the first by name.
TEST_F(MprisMediaPlayerTest, WithNoHistoryTheFirstIsChosen) {
  StartPlayer("mm", "Stopped");
  Child& first = StartPlayer("bb", "Paused");
  MprisMediaPlayer media;
  EXPECT_EQ(media.Send(MediaCommand::Play, "").player, "bb");
  EXPECT_EQ(first.Line(), "Play");
}

// MediaPlayer= names the player by the start of its name, over one that is playing.
TEST_F(MprisMediaPlayerTest, ThePreferredPlayerWins) {
  StartPlayer("mpv", "Playing");
  Child& vlc = StartPlayer("vlc.instance4711", "Paused");
  MprisMediaPlayer media;
  const MediaOutcome outcome = media.Send(MediaCommand::Next, "vlc");
  EXPECT_EQ(outcome.failure, "");
  EXPECT_EQ(outcome.player, "vlc.instance4711");
  EXPECT_EQ(vlc.Line(), "Next");
  EXPECT_EQ(media.Send(MediaCommand::Next, "rhythmbox").failure, "no player");
}

TEST_F(MprisMediaPlayerTest, NoPlayerIsAFailure) {
  MprisMediaPlayer media;
  media.Follow();
  const MediaOutcome outcome = media.Send(MediaCommand::Next, "");
  EXPECT_EQ(outcome.failure, "no player");
  EXPECT_EQ(outcome.player, "");
}

// A player that does not answer holds the caller only for the call's timeout.
TEST_F(MprisMediaPlayerTest, APlayerThatHangsIsAFailureAfterTheTimeout) {
  Child& player = StartPlayer("stuck", "Playing");
  player.Say("hang 3");
  MprisMediaPlayer media(300'000);
  const auto start = Clock::now();
  const MediaOutcome outcome = media.Send(MediaCommand::Next, "stuck");
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  EXPECT_NE(outcome.failure, "");
  EXPECT_EQ(outcome.player, "");
  std::printf("[ timeout  ] failed after %lld ms: %s\n", static_cast<long long>(took.count()),
              outcome.failure.c_str());
}

// playerctl, a client of its own, sees what Kelvane did to the test player: the player is a
// faithful MPRIS player, and the commands change its state as a real player's would.
TEST_F(MprisMediaPlayerTest, PlayerctlSeesTheChanges) {
  if (access("/usr/bin/playerctl", X_OK) != 0) GTEST_SKIP() << "playerctl is not installed";
  Child& player = StartPlayer("kelvanetest", "Paused", "0.5");
  MprisMediaPlayer media;
  auto ask = [](const std::string& what) {
    Child playerctl;
    EXPECT_TRUE(playerctl.Start({"/usr/bin/playerctl", "-p", "kelvanetest", what}));
    return playerctl.Line();
  };
  EXPECT_EQ(ask("status"), "Paused");
  EXPECT_EQ(media.Send(MediaCommand::PlayPause, "").failure, "");
  EXPECT_EQ(player.Line(), "PlayPause");
  EXPECT_EQ(ask("status"), "Playing");
  EXPECT_EQ(media.Send(MediaCommand::VolumeUp, "").failure, "");
  EXPECT_EQ(player.Line(), "Volume 0.55");
  EXPECT_EQ(ask("volume"), "0.550000");
}

TEST(MprisMediaPlayerNoBusTest, NoSessionBusIsAFailure) {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kelvane-bus", 1);
  MprisMediaPlayer media;
  media.Follow();
  EXPECT_EQ(media.Send(MediaCommand::Next, "").failure.rfind("no session bus: ", 0), 0u);
}

}  // namespace
}  // namespace kelvane
