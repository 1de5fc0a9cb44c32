// The control channel's named pipe, served and asked through the real pipe functions: the
// suite every control channel passes, and raw clients as scripts are: two requests in one
// write, a hundred clients at once, clients that say nothing, send a mebibyte without a line
// break or go away mid-request.
#include "platform/win32/win32_control_pipe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/contract/control_channel_contract.h"
#include "platform/win32/win32_pump.h"
#include "platform/win32/windows_api.h"

namespace kelvane {
namespace {

using Clock = std::chrono::steady_clock;

// A raw client of the pipe, as a script would be: blocking reads and writes.
class RawClient {
 public:
  explicit RawClient(const std::string& name) {
    for (int tries = 0; tries < 200 && handle_ == INVALID_HANDLE_VALUE; ++tries) {
      handle_ = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            0, nullptr);
      if (handle_ == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PIPE_BUSY) {
        WaitNamedPipeA(name.c_str(), 100);
      } else if (handle_ == INVALID_HANDLE_VALUE) {
        break;
      }
    }
  }
  ~RawClient() { Close(); }
  bool Connected() const { return handle_ != INVALID_HANDLE_VALUE; }
  bool Write(const std::string& bytes) {
    DWORD written = 0;
    return WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
  }
  // Everything up to the first line break, or up to the end of the connection.
  std::string ReadLine() {
    std::string text;
    char c = 0;
    DWORD n = 0;
    while (ReadFile(handle_, &c, 1, &n, nullptr) && n == 1) {
      text += c;
      if (c == '\n') break;
    }
    return text;
  }
  void Close() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// A pipe name of the test's own.
class NamedPipePlace : public ControlPlace {
 public:
  Pump& pump() override { return pump_; }
  std::string Address() const override { return name_; }
  std::unique_ptr<ControlChannel> MakeChannel() override {
    return std::make_unique<Win32ControlPipe>(pump_, name_);
  }
  std::unique_ptr<ControlClient> MakeClient(int timeoutMs) override {
    return std::make_unique<Win32ControlClient>(name_, timeoutMs);
  }
  std::string NoKelvaneText() const override {
    return "no Kelvane is running for this user (nothing serves " + name_ + ")";
  }

 private:
  Win32Pump pump_;
  const std::string name_ = "\\\\.\\pipe\\kelvane-test-" + std::to_string(GetCurrentProcessId()) +
                            "-" + testing::UnitTest::GetInstance()->current_test_info()->name();
};

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, ControlChannelContract, NamedPipePlace);

class Win32ControlPipeTest : public testing::Test {
 protected:
  Win32ControlPipeTest()
      : name_("\\\\.\\pipe\\kelvane-test-" + std::to_string(GetCurrentProcessId()) + "-" +
              testing::UnitTest::GetInstance()->current_test_info()->name()),
        pipe_(pump_, name_) {}

  void Serve() {
    std::string error;
    ASSERT_TRUE(pipe_.Start(
        [this](const std::string& request, ControlAnswer answer) {
          ++handled_;
          answer("ok " + request);
        },
        &error))
        << error;
  }

  // Passes the pump while `work` runs on a thread of its own.
  void WhileServing(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work();
      done = true;
    });
    const auto end = Clock::now() + std::chrono::seconds(120);
    while (!done && Clock::now() < end) pump_.PassWaiting(10);
    worker.join();
  }

  Win32Pump pump_;
  std::string name_;
  Win32ControlPipe pipe_;
  std::atomic<int> handled_{0};
};

TEST_F(Win32ControlPipeTest, TwoRequestsInOneWriteAreAnsweredInOrder) {
  Serve();
  std::string answers;
  WhileServing([&] {
    RawClient client(name_);
    // Two requests in one write, the first with a carriage return: answered in order.
    client.Write("name Announce\r\nsend 01\n");
    answers = client.ReadLine();
    answers += client.ReadLine();
  });
  EXPECT_EQ(answers, "ok name Announce\nok send 01\n");
}

TEST_F(Win32ControlPipeTest, AHundredClientsAtOnceAreAllAnswered) {
  Serve();
  std::vector<ControlReply> replies(100);
  WhileServing([&] {
    std::vector<std::thread> clients;
    for (int i = 0; i < 100; ++i) {
      clients.emplace_back([&, i] {
        replies[i] = Win32ControlClient(name_, 60'000).Ask("send " + std::to_string(i));
      });
    }
    for (std::thread& t : clients) t.join();
  });
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(replies[i].kind, ControlReply::Kind::kAnswered) << i << ": " << replies[i].text;
    EXPECT_EQ(replies[i].text, "ok send " + std::to_string(i));
  }
  EXPECT_EQ(handled_, 100);
}

TEST_F(Win32ControlPipeTest, BadClientsAreRefusedOrDroppedAndDisturbNobody) {
  Serve();
  std::string tooLong;
  ControlReply reply;
  WhileServing([&] {
    RawClient silent(name_);
    ASSERT_TRUE(silent.Connected());
    {
      RawClient half(name_);
      half.Write("send 18 04 FF 02 01 E0");  // no line break, then gone
    }
    RawClient big(name_);
    big.Write(std::string(1 << 20, 'A'));
    tooLong = big.ReadLine();
    EXPECT_EQ(big.ReadLine(), "") << "closed after the refusal";
    // With the silent client still connected, others are served.
    reply = Win32ControlClient(name_, 10'000).Ask("name Announce");
  });
  EXPECT_EQ(tooLong, "error request longer than 1024 bytes\n");
  EXPECT_EQ(reply.text, "ok name Announce");
  EXPECT_EQ(handled_, 1) << "neither the cut request nor the long one reached the program";
}

}  // namespace
}  // namespace kelvane
