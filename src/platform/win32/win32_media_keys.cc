/*
 * Types a media command as a key press followed by its release. Send gets the key from
 * MediaVirtualKey and gives up before any input is typed when that is 0.
 */
#include "platform/win32/win32_media_keys.h"

#include "platform/win32/windows_api.h"

namespace kelvane {

uint16_t MediaVirtualKey(MediaCommand command) {
  switch (command) {
    case MediaCommand::PlayPause: return VK_MEDIA_PLAY_PAUSE;
    case MediaCommand::Stop: return VK_MEDIA_STOP;
    case MediaCommand::Next: return VK_MEDIA_NEXT_TRACK;
    case MediaCommand::Previous: return VK_MEDIA_PREV_TRACK;
    case MediaCommand::VolumeUp: return VK_VOLUME_UP;
    case MediaCommand::VolumeDown: return VK_VOLUME_DOWN;
    // There is no default case, so a compiler that checks enum switches can point out a command
    // added later; unhandled, it would end at 0 and be refused by Send.
    case MediaCommand::Play:
    case MediaCommand::Pause: break;
  }
  return 0;
}

MediaOutcome Win32MediaKeys::Send(MediaCommand command, const std::string& /*preferred*/) {
  const uint16_t key = MediaVirtualKey(command);
  if (key == 0) return {"", "no key of its own on Windows: use PlayPause"};
  INPUT inputs[2] = {};
  for (int i = 0; i < 2; ++i) {
    inputs[i].type = INPUT_KEYBOARD;
    inputs[i].ki.wVk = key;
    // The media keys are extended keys (their scan codes come after E0).
    inputs[i].ki.dwFlags = KEYEVENTF_EXTENDEDKEY | (i == 1 ? KEYEVENTF_KEYUP : 0);
  }
  if (SendInput(2, inputs, sizeof(INPUT)) != 2) return {"", "SendInput refused the key"};
  return {"media keys", ""};
}

}  // namespace kelvane
