// The media player on Windows: the media keys, typed through SendInput. Windows hands them to
// the current media session (the player that last played), or to the window with the focus
// where no session takes them.
#pragma once
#include <cstdint>

#include "platform/media_player.h"

namespace kelvane {

// The virtual key of a command (VK_MEDIA_PLAY_PAUSE, VK_MEDIA_NEXT_TRACK, VK_VOLUME_UP ...);
// 0 for Play and Pause, which have no key of their own: the keyboard's one key toggles.
uint16_t MediaVirtualKey(MediaCommand command);

class Win32MediaKeys final : public MediaPlayer {
 public:
  // Nothing to follow: Windows keeps the media sessions.
  void Follow() override {}
  // The command's key pressed and let go in one SendInput call. The player is named "media
  // keys". Play and Pause fail ("no key of its own on Windows: use PlayPause"), because
  // toggling could start what was meant to stop; a SendInput that took fewer than both
  // inputs fails with "SendInput refused the key".
  MediaOutcome Send(MediaCommand command, const std::string& preferred) override;
};

}  // namespace kelvane
