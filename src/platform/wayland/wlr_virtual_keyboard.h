// A virtual keyboard through the zwp_virtual_keyboard_manager_v1 protocol (sway, labwc,
// wayfire, Raspberry Pi OS's compositor). One keyboard lives as long as this object: while
// none exists the seat may have no keyboard at all, and a client that rebinds its keyboard
// then would lose the first key.
#pragma once
#include <memory>
#include <string>

#include "platform/wayland/virtual_keyboard.h"

struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

namespace kelvane {

class WaylandConnection;

class WlrVirtualKeyboard : public VirtualKeyboard {
 public:
  // `displayName` as for WaylandConnection. Nothing connects until Open.
  explicit WlrVirtualKeyboard(std::string displayName);
  ~WlrVirtualKeyboard() override;

  bool Open(bool* fresh) override;
  bool SetKeymap(const std::string& text) override;
  bool Key(uint32_t code, bool pressed) override;
  bool Modifiers(uint32_t depressed) override;
  bool Flush() override;
  std::string LastError() const override { return lastError_; }

 private:
  bool Lost();
  void Drop();

  std::unique_ptr<WaylandConnection> connection_;
  zwp_virtual_keyboard_manager_v1* manager_ = nullptr;
  zwp_virtual_keyboard_v1* keyboard_ = nullptr;
  std::string lastError_;
};

}  // namespace kelvane
