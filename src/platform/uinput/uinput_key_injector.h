// Key injection through a kernel keyboard (uinput). The kernel knows key codes only, so the
// keys land under the desktop's own layout: named keys, modifiers and the characters of the
// US layout are typed; anything else is refused. It needs no window system, so it goes with
// any (or none, where the keys go to whatever has the focus).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/key_injector.h"
#include "platform/uinput/uinput_device.h"

namespace kelvane {

class UinputKeyInjector : public KeyInjector {
 public:
  // Creates the keyboard at once (the desktop takes a moment to take a new keyboard in), and
  // again on each Send while that fails.
  explicit UinputKeyInjector(std::unique_ptr<UinputDevice> device);
  ~UinputKeyInjector() override;

  // Every stroke is resolved to a key first; a character that the US layout does not have
  // makes the result false with nothing typed. Each key event is followed by a report (the
  // kernel's end of one change). When an event cannot be written, the keys already pressed
  // are released. Returns without waiting for the keys to be handled.
  bool Send(const std::vector<KeyStroke>& strokes) override;

  // Why the last Send (or the creation of the keyboard) failed; empty after a success.
  const std::string& LastError() const { return lastError_; }

 private:
  bool Ready();

  std::unique_ptr<UinputDevice> device_;
  std::string lastError_;
};

}  // namespace kelvane
