// The uinput key injector over a fake device that records the events it is given: the key
// codes and reports of key strings, what the US layout cannot type, and the release of held
// keys when a write fails.
#include "platform/uinput/uinput_key_injector.h"

#include <linux/input-event-codes.h>

#include <gtest/gtest.h>

#include "host/sendkeys.h"

namespace kelvane {
namespace {

// Records the key events as "+code" and "-code"; a report must follow each one. Fails the
// write with a chosen number (from 1), or every Open.
class FakeDevice : public UinputDevice {
 public:
  bool Open(const std::vector<uint16_t>& keyCodes, std::string* error) override {
    ++opens;
    if (refuseOpen) {
      *error = "No write access to /dev/uinput";
      return false;
    }
    declared = keyCodes;
    return true;
  }
  bool Write(uint16_t type, uint16_t code, int32_t value) override {
    ++writes;
    if (writes == failAt) return false;
    if (type == EV_KEY) {
      if (!reported) unreported = true;
      events += (events.empty() ? "" : " ") + std::string(value ? "+" : "-") + std::to_string(code);
      reported = false;
    } else if (type == EV_SYN && code == SYN_REPORT) {
      reported = true;
    }
    return true;
  }

  bool refuseOpen = false;
  int opens = 0;
  int writes = 0;
  int failAt = 0;
  bool reported = true;
  bool unreported = false;  // a key event came before the previous one was reported
  std::vector<uint16_t> declared;
  std::string events;
};

class UinputKeyInjectorTest : public testing::Test {
 protected:
  UinputKeyInjectorTest() {
    auto device = std::make_unique<FakeDevice>();
    device_ = device.get();
    keys_ = std::make_unique<UinputKeyInjector>(std::move(device));
  }
  bool Send(const std::string& keys) {
    auto strokes = ParseSendKeys(keys);
    EXPECT_TRUE(strokes.has_value()) << keys;
    return keys_->Send(strokes.value_or(std::vector<KeyStroke>{}));
  }
  FakeDevice* device_ = nullptr;
  std::unique_ptr<UinputKeyInjector> keys_;
};

TEST_F(UinputKeyInjectorTest, KeyStringsBecomeKeyCodesEachReported) {
  struct Case {
    const char* keys;
    const char* events;
  };
  const Case cases[] = {
      {"abc", "+30 -30 +48 -48 +46 -46"},
      {"A", "+42 +30 -30 -42"},
      {"+(ab)", "+42 +30 -30 +48 -48 -42"},
      {"^a", "+29 +30 -30 -29"},
      {"%^x", "+56 +29 +45 -45 -29 -56"},
      {"{ENTER}~", "+28 -28 +28 -28"},
      {"{LEFT 3}", "+105 -105 +105 -105 +105 -105"},
      {"{F1}{F10}{F11}{F13}{F16}", "+59 -59 +68 -68 +87 -87 +183 -183 +186 -186"},
      {"{{}1 ", "+42 +26 -26 -42 +2 -2 +57 -57"},
  };
  for (const Case& c : cases) {
    device_->events.clear();
    EXPECT_TRUE(Send(c.keys)) << c.keys << ": " << keys_->LastError();
    EXPECT_EQ(device_->events, c.events) << c.keys;
  }
  EXPECT_FALSE(device_->unreported);
  EXPECT_TRUE(device_->reported);
  EXPECT_EQ(device_->opens, 1 + static_cast<int>(std::size(cases))) << "Open on every Send";
  for (uint16_t code : {30, 42, 29, 56, 28, 105, 186}) {
    EXPECT_NE(std::find(device_->declared.begin(), device_->declared.end(), code),
              device_->declared.end()) << "key " << code << " not declared";
  }
}

TEST_F(UinputKeyInjectorTest, ACharacterOffTheUsLayoutTypesNothing) {
  EXPECT_FALSE(Send("ab\xC3\xA9"));
  EXPECT_EQ(keys_->LastError(),
            "The character U+00E9 is not on the US layout the kernel keyboard types with");
  EXPECT_EQ(device_->events, "");
}

TEST_F(UinputKeyInjectorTest, NoDeviceNoKeys) {
  device_->refuseOpen = true;
  EXPECT_FALSE(Send("a"));
  EXPECT_EQ(keys_->LastError(), "No write access to /dev/uinput");
  EXPECT_EQ(device_->writes, 0);
}

TEST_F(UinputKeyInjectorTest, AFailedWriteReleasesTheHeldKeys) {
  device_->failAt = 5;  // +42, report, +29, report, then the press of 30 fails
  EXPECT_FALSE(Send("+^a"));
  EXPECT_EQ(device_->events, "+42 +29 -30 -29 -42");
  EXPECT_TRUE(device_->reported);
}

}  // namespace
}  // namespace kelvane
