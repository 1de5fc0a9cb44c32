// The first definition to complete on a frame: the cases that decide it, and agreement with
// the matcher itself on random tables and frames.
#include "messages/first_match.h"

#include <random>

#include "messages/matcher.h"
#include "support/kelvane_fixture.h"

namespace kelvane {
namespace {

// Uses the matcher as the reference for the index-based search, so both can be asked about the
// same table and frame.
class FirstMatchTest : public KelvaneFixture {
 protected:
  // What the matcher dispatches on the frame from no partial match: a position, or -1.
  int32_t ByTheMatcher(const std::string& frame) {
    // Partial matches are kept in the table between calls. Clearing them before and after makes
    // every frame start fresh and leaves nothing for the next one.
    ResetAllMatches(Form().table);
    IBusMsgDef* dispatched = nullptr;
    const DispatchFn record = [&dispatched](IBusMsgDef& def) { dispatched = &def; };
    for (char byte : frame) {
      // Bytes go in one at a time so that the loop can stop at the first byte that completes a
      // definition.
      MatchIncoming(Form().table, std::string(1, byte), record);
      if (dispatched) break;
    }
    ResetAllMatches(Form().table);
    return dispatched ? static_cast<int32_t>(dispatched - Form().table.IBusMsgs.data()) : -1;
  }
};

// In the first case "0432" completes on the third byte, 0x32, while "50043210" still needs 0x10,
// so position 1 wins. In the third, the second 0x50 breaks the match and is not taken as a new
// start, so the 0x04 after it completes nothing.
TEST_F(FirstMatchTest, DecidingCases) {
  struct Case {
    const char* why;
    std::vector<std::pair<std::string, bool>> templates;  // template, parsed
    std::string frame;
    int32_t first;
  } cases[] = {
      {"the earliest byte wins over the lower position", {{"50043210", true}, {"0432", true}},
       Bytes({0x50, 0x04, 0x32, 0x10}), 1},
      {"on the same byte the lower position wins", {{"5004", true}, {"XX04", true}, {"5004", true}},
       Bytes({0x50, 0x04}), 0},
      {"a stretch that fits after a broken start is not a new start", {{"5004", true}},
       Bytes({0x50, 0x50, 0x04}), -1},
      {"a template that is not parsed never completes", {{"5004", false}}, Bytes({0x50, 0x04}), -1},
      {"an odd template completes before its last digit", {{"501", true}}, Bytes({0x50}), 0},
      {"a single digit is compared as a byte", {{"5", true}}, Bytes({0x05}), 0},
  };
  for (const Case& c : cases) {
    form_.reset();
    int16_t id = 0;
    for (const auto& [msgTemplate, parse] : c.templates) {
      AddDef(ParsedDef(id, "D" + std::to_string(id), msgTemplate, parse));
      ++id;
    }
    // Both ways are held to the same written answer, so a mistake they shared would still show.
    EXPECT_EQ(FirstToComplete(Form().table, BuildFirstMatchIndex(Form().table), c.frame), c.first) << c.why;
    EXPECT_EQ(ByTheMatcher(c.frame), c.first) << c.why;
  }
}

TEST_F(FirstMatchTest, AgreesWithTheMatcher) {
  // A fixed seed and plain remainders, rather than library distributions, give the same tables and
  // frames on every platform.
  std::mt19937 random(2026);
  // Single digits shift the pairs after them and can leave a template odd. The frame bytes are
  // drawn largely from the same values, so that completions are frequent.
  const char* kPieces[] = {"50", "04", "68", "XX", "32", "0", "1 ", "5"};
  const int kBytes[] = {0x50, 0x04, 0x68, 0x32, 0x00, 0x01, 0x05, 0x10};
  for (int table = 0; table < 20; ++table) {
    form_.reset();
    for (int d = 0; d < 150; ++d) {
      std::string msgTemplate;
      const int pieces = 1 + static_cast<int>(random() % 4);
      for (int p = 0; p < pieces; ++p) msgTemplate += kPieces[random() % 8];
      AddDef(ParsedDef(static_cast<int16_t>(d % 256), "D" + std::to_string(d), msgTemplate,
                       random() % 6 != 0));
    }
    // One index serves all 300 frames of a table, which also checks that lookups do not depend on
    // earlier frames.
    const FirstMatchIndex index = BuildFirstMatchIndex(Form().table);
    for (int f = 0; f < 300; ++f) {
      std::string frame;
      for (int n = 1 + static_cast<int>(random() % 8); n > 0; --n) {
        frame.push_back(static_cast<char>(kBytes[random() % 8]));
      }
      ASSERT_EQ(FirstToComplete(Form().table, index, frame), ByTheMatcher(frame))
          << "table " << table << " frame " << f;
    }
  }
}

}  // namespace
}  // namespace kelvane
