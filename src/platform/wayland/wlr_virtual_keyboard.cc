// The virtual keyboard. A keymap travels as a file descriptor: the text goes into a sealed
// anonymous memory file, which libwayland duplicates when it sends the request.
#include "platform/wayland/wlr_virtual_keyboard.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <chrono>

#include "platform/wayland/wayland_connection.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace kelvane {
namespace {

// Milliseconds on a steady clock; the protocol's times wrap at 32 bits.
uint32_t NowMs() {
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// A file holding the text and a terminating NUL, positioned at its start; -1 on failure.
int KeymapFile(const std::string& text) {
  int fd = memfd_create("kelvane-keymap", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  const char* data = text.c_str();
  size_t left = text.size() + 1;
  while (left > 0) {
    ssize_t written = write(fd, data, left);
    if (written <= 0) {
      close(fd);
      return -1;
    }
    data += written;
    left -= static_cast<size_t>(written);
  }
  // The compositor maps it; sealing keeps it from changing under the compositor's feet.
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  return fd;
}

}  // namespace

WlrVirtualKeyboard::WlrVirtualKeyboard(std::string displayName)
    : connection_(std::make_unique<WaylandConnection>(std::move(displayName))) {
  connection_->SetCloseHook([this] { Drop(); });
}

WlrVirtualKeyboard::~WlrVirtualKeyboard() {
  if (keyboard_ != nullptr) {
    zwp_virtual_keyboard_v1_destroy(keyboard_);
    keyboard_ = nullptr;
    connection_->Flush();
  }
  connection_.reset();
}

void WlrVirtualKeyboard::Drop() {
  if (keyboard_ != nullptr) zwp_virtual_keyboard_v1_destroy(keyboard_);
  if (manager_ != nullptr) zwp_virtual_keyboard_manager_v1_destroy(manager_);
  keyboard_ = nullptr;
  manager_ = nullptr;
}

bool WlrVirtualKeyboard::Lost() {
  lastError_ = "Connection to Wayland display " + connection_->Name() + " lost";
  return false;
}

bool WlrVirtualKeyboard::Open(bool* fresh) {
  *fresh = false;
  lastError_.clear();
  if (connection_->Get() == nullptr) {
    lastError_ = connection_->LastFailureText();
    return false;
  }
  if (keyboard_ != nullptr) return true;
  const WaylandGlobal* global =
      connection_->FindGlobal(zwp_virtual_keyboard_manager_v1_interface.name);
  if (global == nullptr) {
    lastError_ = "The Wayland compositor at " + connection_->Name() +
                 " offers no virtual keyboard";
    return false;
  }
  if (connection_->Seat() == nullptr) {
    lastError_ = "The Wayland compositor at " + connection_->Name() + " has no seat";
    return false;
  }
  manager_ = static_cast<zwp_virtual_keyboard_manager_v1*>(
      connection_->Bind(*global, &zwp_virtual_keyboard_manager_v1_interface, 1));
  keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager_, connection_->Seat());
  // A compositor that refuses this client ends the connection with an error: find out now.
  if (!connection_->Roundtrip()) {
    Drop();
    lastError_ = "The Wayland compositor at " + connection_->Name() +
                 " refused a virtual keyboard";
    return false;
  }
  *fresh = true;
  return true;
}

bool WlrVirtualKeyboard::SetKeymap(const std::string& text) {
  if (keyboard_ == nullptr) return Lost();
  int fd = KeymapFile(text);
  if (fd < 0) {
    lastError_ = "Cannot make a file for the keymap";
    return false;
  }
  zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                 static_cast<uint32_t>(text.size() + 1));
  close(fd);  // the request holds its own duplicate
  return connection_->Broken() ? Lost() : true;
}

bool WlrVirtualKeyboard::Key(uint32_t code, bool pressed) {
  if (keyboard_ == nullptr) return Lost();
  zwp_virtual_keyboard_v1_key(keyboard_, NowMs(), code,
                              pressed ? WL_KEYBOARD_KEY_STATE_PRESSED
                                      : WL_KEYBOARD_KEY_STATE_RELEASED);
  return connection_->Broken() ? Lost() : true;
}

bool WlrVirtualKeyboard::Modifiers(uint32_t depressed) {
  if (keyboard_ == nullptr) return Lost();
  zwp_virtual_keyboard_v1_modifiers(keyboard_, depressed, 0, 0, 0);
  return connection_->Broken() ? Lost() : true;
}

bool WlrVirtualKeyboard::Flush() {
  if (keyboard_ == nullptr) return Lost();
  return connection_->Flush() ? true : Lost();
}

}  // namespace kelvane
