// The desktop's media player, remote-controlled whatever window has the focus: over MPRIS on
// Linux, through the media keys on Windows.
#pragma once
#include <string>

namespace kelvane {

// What a definition can ask of the media player.
enum class MediaCommand { PlayPause, Play, Pause, Stop, Next, Previous, VolumeUp, VolumeDown };

// The names of the commands in the order of MediaCommand, as the configuration writes them
// (and as MPRIS names the first six methods).
inline constexpr const char* kMediaCommandNames[] = {
    "PlayPause", "Play", "Pause", "Stop", "Next", "Previous", "VolumeUp", "VolumeDown"};

// How far VolumeUp and VolumeDown move a volume of 0 to 1.
inline constexpr double kMediaVolumeStep = 0.05;

// How a command went: the player it went to (for the log), or why it did not go.
struct MediaOutcome {
  std::string player;   // the player's name, when the command was delivered
  std::string failure;  // empty when delivered, else the reason ("no player", a bus error)
};

class MediaPlayer {
 public:
  virtual ~MediaPlayer() = default;

  // Starts following the players (which of them played last), for the choice of Send.
  // Called once at start-up, and only when a definition uses the media player.
  virtual void Follow() = 0;

  // Delivers `command` to the player whose name starts with `preferred` when that is not
  // empty; else to the one that is playing, else to the one that played last, else to the
  // first. Never waits long: a player that does not answer counts as a failure.
  virtual MediaOutcome Send(MediaCommand command, const std::string& preferred) = 0;
};

}  // namespace kelvane
