// Key injection on X11 through the XTest extension: the strokes reach whichever window has
// the input focus, exactly as if typed on the keyboard.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/key_injector.h"
#include "platform/x11/x11_errors.h"

namespace kelvane {

class X11Connection;

class X11KeyInjector : public KeyInjector {
 public:
  // `displayName` empty means the environment's DISPLAY. Connects on first use and again
  // after the server went away.
  explicit X11KeyInjector(std::string displayName);
  // Gives back the keycodes borrowed for characters the keymap lacks.
  ~X11KeyInjector() override;

  // Every stroke is resolved to a keycode first; if one cannot be (no display, no XTest, a
  // character that cannot be typed, no spare keycode left) the result is false and nothing
  // is typed. A character on the second level of its key is typed with Shift; a character
  // the keymap lacks is typed by giving a spare (unused) keycode its keysym. Borrowed
  // keycodes keep that keysym until they are needed for another character or the injector
  // is destroyed, because the receiving client looks the keymap up only when it handles the
  // key, which may be after Send returned. Keys still held when the strokes end are let go.
  // Returns once the strokes have reached the server, without waiting for them to be handled.
  bool Send(const std::vector<KeyStroke>& strokes) override;

  // Why the last Send returned false, for diagnostics; empty after a success.
  const std::string& LastError() const { return lastError_; }

 private:
  void RestoreBorrowed();

  // Kept out of this header so that users do not meet Xlib's macros.
  std::unique_ptr<X11Connection> connection_;
  std::map<unsigned, unsigned long> borrowed_;  // keycode -> keysym it was given
  std::vector<unsigned> borrowOrder_;           // least recently used first
  std::string lastError_;
};

}  // namespace kelvane
