// Key injection through uinput.
#include "platform/uinput/uinput_key_injector.h"

#include <linux/input-event-codes.h>

#include "platform/common/key_events.h"
#include "platform/common/named_keys.h"
#include "platform/common/us_layout.h"

namespace kelvane {
namespace {

// Every key the injector may press: the US layout's character keys and the named keys.
const std::vector<uint16_t>& AllKeyCodes() {
  // Types strokes on a kernel keyboard: Send resolves them to evdev codes, turns these into press
  // and release events and writes each to the device. The list built here, once per process, is
  // what Open declares to the kernel, which drops events for undeclared keys. A key that Send can
  // resolve must therefore be in it.
  static const std::vector<uint16_t> codes = [] {
    std::vector<uint16_t> all;
    for (const LayoutCharacterKey& key : UsLayoutCharacterKeys()) all.push_back(key.code);
    for (NamedKey key : kAllNamedKeys) all.push_back(EvdevCodeOfNamedKey(key));
    return all;
  }();
  return codes;
}

}  // namespace

UinputKeyInjector::UinputKeyInjector(std::unique_ptr<UinputDevice> device)
    : device_(std::move(device)) {
  Ready();  // a failure here is only remembered: Send tries again
}

UinputKeyInjector::~UinputKeyInjector() = default;

bool UinputKeyInjector::Ready() { return device_->Open(AllKeyCodes(), &lastError_); }

bool UinputKeyInjector::Send(const std::vector<KeyStroke>& strokes) {
  lastError_.clear();
  if (!Ready()) return false;
  std::vector<ResolvedKey> keys;
  for (const KeyStroke& stroke : strokes) {
    if (!stroke.isCharacter) {
      keys.push_back({EvdevCodeOfNamedKey(stroke.key), false});
      continue;
    }
    LayoutKey key = UsLayoutKeyOf(stroke.character);
    // Code 0 marks a character without a key. Nothing has been written yet, so returning here
    // leaves no key pressed.
    if (key.code == 0) {
      lastError_ = "The character " + CodePointText(stroke.character) +
                   " is not on the US layout the kernel keyboard types with";
      return false;
    }
    // Each stroke adds exactly one entry, so keys[i] belongs to strokes[i] when both go to
    // KeyEventsFor.
    keys.push_back({key.code, key.withShift});
  }
  auto deliver = [&](const KeyEvent& event) {
    // The value is 1 for a press and 0 for a release. If the key event fails, its report is not
    // attempted.
    return device_->Write(EV_KEY, static_cast<uint16_t>(event.code), event.pressed ? 1 : 0) &&
           device_->Write(EV_SYN, SYN_REPORT, 0);
  };
  if (!DeliverKeyEvents(KeyEventsFor(strokes, keys, kEvdevLeftShift), deliver)) {
    lastError_ = "A key event could not be written to the kernel keyboard";
    return false;
  }
  return true;
}

}  // namespace kelvane
