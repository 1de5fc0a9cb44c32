// The media player on Linux: whichever MPRIS player is on the session D-Bus
// (org.mpris.MediaPlayer2.*), told what to do through its Player interface.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/media_player.h"

struct sd_bus;
struct sd_bus_slot;

namespace kelvane {

class MprisMediaPlayer final : public MediaPlayer {
 public:
  // How long one call may wait for a player's answer, in microseconds. The calls are made on
  // the user-interface thread, so a player that hangs must not hold it for long.
  static constexpr uint64_t kCallTimeoutUsec = 1'000'000;

  explicit MprisMediaPlayer(uint64_t callTimeoutUsec = kCallTimeoutUsec)
      : callTimeoutUsec_(callTimeoutUsec) {}
  ~MprisMediaPlayer() override;
  MprisMediaPlayer(const MprisMediaPlayer&) = delete;
  MprisMediaPlayer& operator=(const MprisMediaPlayer&) = delete;

  // Connects to the session bus (DBUS_SESSION_BUS_ADDRESS, else the user's runtime folder)
  // and listens for the players' PlaybackStatus changes; without a bus it tries again at the
  // next Send.
  void Follow() override;

  // Of the players on the bus, in the order of their names: the first whose name after
  // "org.mpris.MediaPlayer2." starts with `preferred` when that is set (none such: "no
  // player"); else the first whose PlaybackStatus is Playing, else the one last seen
  // playing, else the first. PlayPause to Previous call the method of that name; VolumeUp
  // and VolumeDown move its Volume by kMediaVolumeStep within 0 to 1. The player's name in
  // the outcome is the part after "org.mpris.MediaPlayer2.".
  MediaOutcome Send(MediaCommand command, const std::string& preferred) override;

 private:
  // Connects when not connected; empty on success, else why not.
  std::string Connect();
  void Disconnect();
  // Takes the PlaybackStatus changes that have arrived since the last call.
  void TakeSignals();
  // The bus name of the player the command goes to; empty with *failure set when none.
  std::string Choose(const std::vector<std::string>& players, const std::string& preferred,
                     std::string* failure);
  std::string Deliver(const std::string& player, MediaCommand command);

  uint64_t callTimeoutUsec_;
  sd_bus* bus_ = nullptr;
  sd_bus_slot* match_ = nullptr;
  // The unique bus name of the player last seen playing, empty for none yet; the signal
  // handler writes it.
  std::string lastPlaying_;
};

}  // namespace kelvane
