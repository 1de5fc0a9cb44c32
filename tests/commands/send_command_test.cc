// kelvane --send as a client: the request it puts, its status and what it says.
#include "commands/send_command.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "platform/control_channel.h"

namespace kelvane {
namespace {

// Gives one prepared reply and keeps the requests put.
class FakeClient : public ControlClient {
 public:
  explicit FakeClient(ControlReply reply) : reply_(std::move(reply)) {}
  ControlReply Ask(const std::string& request) override {
    // Kept in order, so a test sees both what was asked and whether anything was asked at all.
    requests.push_back(request);
    return reply_;
  }
  std::vector<std::string> requests;

 private:
  ControlReply reply_;
};

TEST(SendCommand, PutsTheRequestAndEndsWithTheStatusOfItsAnswer) {
  using Kind = ControlReply::Kind;
  struct Case {
    const char* argument;
    // The cases with a bad frame also hold an "ok" here. If the frame were sent in spite of its
    // fault, the status would be kSendWritten and the case would fail.
    ControlReply reply;
    // Frames go out in one form, spaced, in capitals and with their checksum: "1804ff0201" has
    // none, so E0 is added, from 18^04^FF^02^01.
    const char* request;  // empty: nothing asked
    int status;
    const char* said;     // on standard error
  } cases[] = {
      {"18 04 FF 02 01 E0", {Kind::kAnswered, "ok"}, "send 18 04 FF 02 01 E0", kSendWritten, ""},
      {"1804ff0201", {Kind::kAnswered, "ok"}, "send 18 04 FF 02 01 E0", kSendWritten, ""},
      {"Announce", {Kind::kAnswered, "ok"}, "name Announce", kSendWritten, ""},
      {"Announce", {Kind::kAnswered, "error the bus stayed busy for 5 s"}, "name Announce",
       kSendFailed, "kelvane: --send: not sent: the bus stayed busy for 5 s\n"},
      {"Announce", {Kind::kNoKelvane, "no Kelvane is running for this user (nothing serves /run/k)"},
       "name Announce", kSendFailed,
       "kelvane: --send: no Kelvane is running for this user (nothing serves /run/k)\n"},
      {"Announce", {Kind::kFailed, "no answer from the running Kelvane within 60 s"},
       "name Announce", kSendFailed,
       "kelvane: --send: no answer from the running Kelvane within 60 s\n"},
      {"18 04 FF 02 01 E1", {Kind::kAnswered, "ok"}, "", kSendBadFrame,
       "kelvane: --send 18 04 FF 02 01 E1: wrong checksum E1: the right one is E0\n"},
      {"18 04 XX 02 01", {Kind::kAnswered, "ok"}, "", kSendBadFrame,
       "kelvane: --send 18 04 XX 02 01: XX stands for any byte and cannot be sent: give every "
       "byte of the frame\n"},
  };
  for (const Case& c : cases) {
    FakeClient client(c.reply);
    std::ostringstream err;
    EXPECT_EQ(RunSendCommand(c.argument, client, err), c.status) << c.argument;
    EXPECT_EQ(err.str(), c.said) << c.argument;
    std::vector<std::string> requests;
    // An empty request leaves the expected list empty, which also tells "not asked" from "asked
    // with an empty text".
    if (*c.request) requests.push_back(c.request);
    EXPECT_EQ(client.requests, requests) << c.argument;
  }
}

TEST(SendCommand, TellsAFrameFromAName) {
  EXPECT_TRUE(LooksLikeFrame("18 04 FF 02 01 E0"));
  // Only the shape counts. A frame with xx is taken for a frame although it cannot be sent, so the
  // user is told about the byte and not about an unknown name.
  EXPECT_TRUE(LooksLikeFrame("18 04 xx 02"));
  // It starts with hexadecimal digits, C, D and A, but the letters after them make it a name.
  EXPECT_FALSE(LooksLikeFrame("CDAnnounce"));
  EXPECT_FALSE(LooksLikeFrame("18-04"));
}

}  // namespace
}  // namespace kelvane
