// Request lines cut from a control connection's bytes: pieces of any size, the carriage
// return, the limit on a request's length.
#include "platform/common/control_lines.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/control_channel.h"

namespace kelvane {
namespace {

// The tests push bytes into a ControlLines with Add and collect finished requests through Drain,
// which calls Next until it returns nothing. An unfinished request stays inside the object between
// drains, so a later Add can complete it. TooLong is asked after the drain, which shows that
// requests finished before an oversized one still come out.
std::vector<std::string> Drain(ControlLines& lines) {
  std::vector<std::string> requests;
  while (std::optional<std::string> next = lines.Next()) requests.push_back(*next);
  return requests;
}

TEST(ControlLinesTest, RequestsAreCutAtLineFeedsWhateverThePieces) {
  ControlLines lines;
  const std::string text = "send 18 04 FF\r\nname Announce\n\nsend";
  // One byte per Add puts a piece boundary everywhere, even between the carriage return and the
  // line feed.
  for (char c : text) lines.Add(&c, 1);
  EXPECT_EQ(Drain(lines), (std::vector<std::string>{"send 18 04 FF", "name Announce", ""}));
  lines.Add(" 01\n", 4);
  EXPECT_EQ(Drain(lines), std::vector<std::string>{"send 01"});
  EXPECT_FALSE(lines.TooLong());
}

TEST(ControlLinesTest, ARequestLongerThanTheLimitRefusesTheConnection) {
  struct Case {
    std::string text;
    bool tooLong;
    std::vector<std::string> requests;  // taken before the refusal
  } cases[] = {
      {std::string(kControlMaxRequestBytes, 'A') + "\n", false,
       {std::string(kControlMaxRequestBytes, 'A')}},
      {std::string(kControlMaxRequestBytes, 'A') + "\r\n", false,
       {std::string(kControlMaxRequestBytes, 'A')}},
      {std::string(kControlMaxRequestBytes + 1, 'A'), true, {}},  // no line feed yet
      {"ok\n" + std::string(kControlMaxRequestBytes + 1, 'A') + "\nsend 01\n", true, {"ok"}},
      {std::string(1 << 20, 'A'), true, {}},
  };
  for (const Case& c : cases) {
    ControlLines lines;
    // The 1 MiB case goes in as 256 pieces, so Add is still called long after the limit is passed.
    // The "ok" case fits in one piece, yet its "send 01" behind the oversized request must not
    // come out.
    for (size_t at = 0; at < c.text.size(); at += 4096) {
      lines.Add(c.text.data() + at, std::min<size_t>(4096, c.text.size() - at));
    }
    EXPECT_EQ(Drain(lines), c.requests) << c.text.size();
    EXPECT_EQ(lines.TooLong(), c.tooLong) << c.text.size();
  }
  EXPECT_EQ(ControlTooLongAnswer(), "error request longer than 1024 bytes");
}

}  // namespace
}  // namespace kelvane
