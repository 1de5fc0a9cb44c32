// The template matcher: recognition rules, priority, resets, nested calls, and a comparison
// with the plain rule (every definition offered every text, in table order) on random traffic.
#include "messages/matcher.h"

#include <cstdio>
#include <random>

#include "support/kelvane_fixture.h"
#include "support/plain_matcher.h"

namespace kelvane {
namespace {

class MatcherTest : public KelvaneFixture {
 protected:
  MatcherTest() { Form().run.bLogMode = true; }
};

TEST_F(MatcherTest, RecognitionRules) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> defs;  // name, template
    std::string received;
    std::vector<std::string> dispatched;
  } cases[] = {
      {{{"A", "0A1B"}}, Bytes({0x05, 0x0A, 0x1B}), {"A"}},
      // The second 0A ends the partial match and is not taken as a new start.
      {{{"A", "0A1B"}}, Bytes({0x0A, 0x0A, 0x1B}), {}},
      {{{"A", "0AXX1B"}}, Bytes({0x0A, 0xFF, 0x1B}), {"A"}},
      // A proper prefix wins in either order, and the longer one is never recognised.
      {{{"Short", "0A1B"}, {"Long", "0A1B2C"}}, Bytes({0x0A, 0x1B, 0x2C}), {"Short"}},
      {{{"Long", "0A1B2C"}, {"Short", "0A1B"}}, Bytes({0x0A, 0x1B, 0x2C}), {"Short"}},
      // Of two identical templates only the lower index is dispatched.
      {{{"One", "0102"}, {"Two", "0102"}}, Bytes({1, 2, 1, 2}), {"One", "One"}},
      // An odd template completes before its last single character.
      {{{"Odd", "0A1"}}, Bytes({0x0A}), {"Odd"}},
      // No space skipping: the piece "A " has the value 0x0A, " 1" the value 0x01.
      {{{"Spaced", "0A 1B"}}, Bytes({0x0A, 0x01}), {"Spaced"}},
      {{{"Spaced", "0A 1B"}}, Bytes({0x0A, 0x1B}), {}},
      {{{"Nul", "0000"}}, Bytes({0, 0}), {"Nul"}},
      // Recognised in the middle of longer traffic, again after each dispatch; a byte that
      // breaks a partial match is not a new start even when it could be one.
      {{{"A", "5004"}}, Bytes({0x68, 0x50, 0x04, 0x50, 0x04}), {"A", "A"}},
      {{{"A", "5004"}}, Bytes({0x50, 0x50, 0x04}), {}},
  };
  for (const Case& c : cases) {
    form_.reset();
    Form().run.bLogMode = true;
    sim_.view.LogClear();
    int16_t id = 10;
    for (auto [name, msgTemplate] : c.defs) AddDef(ParsedDef(id++, name, msgTemplate));
    Feed(c.received);
    EXPECT_EQ(Dispatched(), c.dispatched) << c.defs.front().second;
  }
}

TEST_F(MatcherTest, DefinitionWithoutParseIsNeverRecognised) {
  AddDef(ParsedDef(1, "Off", "0A1B", false));
  Feed(Bytes({0x0A, 0x1B}));
  EXPECT_TRUE(Dispatched().empty());
}

TEST_F(MatcherTest, TextsOfOtherLengths) {
  AddDef(ParsedDef(1, "Wild", "XX01"));
  AddDef(ParsedDef(2, "Exact", "0102"));
  MatchIncoming(Form().table, "ab", Dispatch());  // accepted as one byte by the XX piece only
  EXPECT_EQ(Form().table.IBusMsgs[0].iMatchPos, 3);
  EXPECT_EQ(Form().table.IBusMsgs[0].sReceived, "ab");
  MatchIncoming(Form().table, "", Dispatch());  // never equal to a single character
  EXPECT_EQ(Form().table.IBusMsgs[0].iMatchPos, 1);
  EXPECT_TRUE(Form().table.IBusMsgs[0].sReceived.empty());
  MatchIncoming(Form().table, Bytes({1}), Dispatch());
  MatchIncoming(Form().table, Bytes({1, 2}), Dispatch());  // a two-character text at a piece that is not XX
  EXPECT_EQ(Form().table.IBusMsgs[1].iMatchPos, 1);
}

TEST_F(MatcherTest, DispatchResetsEveryPartialMatch) {
  AddDef(ParsedDef(1, "Done", "0102"));
  AddDef(ParsedDef(2, "Partial", "0305"));
  Feed(Bytes({3}));
  EXPECT_EQ(Form().table.IBusMsgs[1].iMatchPos, 3);
  Feed(Bytes({1, 2}));
  EXPECT_EQ(Dispatched(), std::vector<std::string>{"Done"});
  for (const IBusMsgDef& def : Form().table.IBusMsgs) {
    EXPECT_EQ(def.iMatchPos, 1);
    EXPECT_TRUE(def.sReceived.empty());
  }
}

TEST_F(MatcherTest, DefinitionsAfterTheDispatchedOneNeverSeeTheText) {
  AddDef(ParsedDef(1, "First", "01"));
  AddDef(ParsedDef(2, "Second", "0101"));
  Feed(Bytes({1}));
  EXPECT_EQ(Form().table.IBusMsgs[1].iMatchPos, 1);
}

// A byte received while a dispatch waits to send its reply is matched inside the wait, and a
// partial match begun there survives the end of the outer dispatch.
TEST_F(MatcherTest, NestedCallDuringDispatch) {
  Kelvane& form = Form();
  form.run.bProcessEvents = true;
  form.settings.iContention = 1;
  OpenPort();
  IBusMsgDef outer = ParsedDef(1, "Outer", "0102");
  outer.iReplyId = 3;
  AddDef(outer);
  AddDef(ParsedDef(2, "Inner", "07"));
  AddDef(ParsedDef(3, "Reply", ""));
  AddDef(ParsedDef(4, "Partial", "0809"));
  Form().table.IBusMsgs[2].sBytes = Bytes({0x55});
  int byteInWait = 0;
  sim_.pump.SetOnPass([&] {
    if (byteInWait++ == 0) {
      MatchIncoming(form.table, Bytes({0x08}), Dispatch());  // starts a partial match inside the wait
      MatchIncoming(form.table, Bytes({0x07}), Dispatch());  // completes Inner inside the wait
      MatchIncoming(form.table, Bytes({0x08}), Dispatch());
    }
  });
  Feed(Bytes({1, 2}));
  sim_.pump.SetOnPass(nullptr);
  EXPECT_EQ(Dispatched(), (std::vector<std::string>{"Outer", "Inner"}));
  EXPECT_EQ(Form().table.IBusMsgs[3].iMatchPos, 3);  // kept: the frame can complete after the wait
}

// Positions past 32,767 are positions like any other: loaded, indexed and recognised.
TEST_F(MatcherTest, TableLargerThanASixteenBitCount) {
  constexpr int kCount = 40'000;
  std::string ini = "[IBusIdsDefine]\n";
  for (int k = 0; k < kCount; ++k) ini += "M" + std::to_string(k) + "=" + std::to_string(k % 256) + "\n";
  char hex[16];
  for (int k = 0; k < kCount; ++k) {
    std::snprintf(hex, sizeof hex, "50%04X01", k);
    ini += "[ID:M" + std::to_string(k) + "]\nMsgTemplate=" + hex + "\nParse=True\n";
  }
  WriteIni(ini);
  LoadIBusIds(Form());
  ASSERT_EQ(Form().table.IBusMsgs.size(), static_cast<size_t>(kCount));
  EXPECT_EQ(Form().table.ById(39'999 % 256).sName, "M39999");
  EXPECT_EQ(Form().table.ById(0).sName, "M39936");  // the last of id 0
  for (int k : {0, 32'767, 32'768, 32'769, 39'999}) {
    sim_.view.LogClear();
    Feed(Bytes({0x50, (k >> 8) & 0xFF, k & 0xFF, 0x01}));
    EXPECT_EQ(Dispatched(), std::vector<std::string>{"M" + std::to_string(k)}) << k;
  }
}

TEST_F(MatcherTest, AgreesWithThePlainRuleOnRandomTraffic) {
  std::mt19937 random(12345);
  const char* kPieces[] = {"00", "01", "02", "03", "XX", "0", "1 ", "FF"};
  std::vector<IBusMsgDef> plain;
  for (int16_t d = 0; d < 60; ++d) {
    std::string msgTemplate;
    int pieces = 1 + static_cast<int>(random() % 4);
    for (int p = 0; p < pieces; ++p) msgTemplate += kPieces[random() % 8];
    if (msgTemplate.empty()) msgTemplate = "01";
    bool parse = random() % 5 != 0;
    AddDef(ParsedDef(static_cast<int16_t>(d % 256), "D" + std::to_string(d), msgTemplate, parse));
    plain.push_back(Form().table.IBusMsgs.back());
  }
  for (int i = 0; i < 20000; ++i) {
    std::string text(1, static_cast<char>(random() % 5 == 0 ? 0xFF : random() % 4));
    sim_.view.LogClear();
    MatchIncoming(Form().table, text, Dispatch());
    int expected = PlainMatchStep(plain, text);
    // A dispatch of these definitions logs its header and the separator, nothing else.
    if (expected < 0) {
      ASSERT_TRUE(Log().empty()) << "byte " << i;
    } else {
      ASSERT_EQ(Log().size(), 2u) << "byte " << i;
      ASSERT_EQ(Log()[0], "Process Msg D" + std::to_string(expected) + " (D" +
                              std::to_string(expected) + " label)")
          << "byte " << i;
    }
    for (size_t d = 0; d < plain.size(); ++d) {
      ASSERT_EQ(Form().table.IBusMsgs[d].iMatchPos, plain[d].iMatchPos) << "byte " << i << " def " << d;
      ASSERT_EQ(Form().table.IBusMsgs[d].sReceived, plain[d].sReceived);
    }
  }
}

// Texts fed while a dispatch runs reach the matcher nested inside it; the matcher must still
// agree with the plain rule, state for state, after every call at every depth.
TEST_F(MatcherTest, AgreesWithThePlainRuleWithNestedCalls) {
  std::mt19937 random(777);
  // First pieces of many values, so that a partial match is often one that the next text's
  // first-piece list does not name.
  const char* kPieces[] = {"00", "01", "02", "03", "04", "XX", "0", "1 ", "FF"};
  for (int16_t d = 0; d < 40; ++d) {
    std::string msgTemplate;
    int pieces = 1 + static_cast<int>(random() % 3);
    for (int p = 0; p < pieces; ++p) msgTemplate += kPieces[random() % 9];
    IBusMsgDef def = ParsedDef(d, "D" + std::to_string(d), msgTemplate, random() % 6 != 0);
    def.sKeyboardMap = "a";
    AddDef(def);
  }
  const std::vector<IBusMsgDef> initial = Form().table.IBusMsgs;
  auto textOf = [](std::mt19937& r) {
    switch (r() % 12) {
      case 0: return std::string();
      case 1: return std::string("\x01\x02", 2);
      case 2: return std::string(1, '\xFF');
      default: return std::string(1, static_cast<char>(r() % 5));
    }
  };
  // What the k-th dispatch feeds while it runs, the same on both sides.
  auto nestedTexts = [&](int k) {
    std::mt19937 r(static_cast<unsigned>(k));
    std::vector<std::string> texts(r() % 4);
    for (auto& t : texts) t = textOf(r);
    return texts;
  };
  std::vector<std::string> topTexts(4000);
  for (auto& t : topTexts) t = textOf(random);

  struct Trace {
    std::vector<int> dispatched;
    std::vector<std::vector<std::pair<int16_t, std::string>>> states;
  };
  auto snapshot = [](const std::vector<IBusMsgDef>& defs, Trace& trace) {
    std::vector<std::pair<int16_t, std::string>> state;
    for (const IBusMsgDef& def : defs) state.emplace_back(def.iMatchPos, def.sReceived);
    trace.states.push_back(std::move(state));
  };

  // The matcher, with every dispatch feeding its texts through the key injector's moment.
  Trace real;
  int realCount = 0;
  int realDepth = 0;
  Kelvane& form = Form();
  form.run.bProcessEvents = true;
  sim_.keys.onSend = [&] {
    const std::string& header = Log()[Log().size() - 1];
    int d = std::stoi(header.substr(13, header.find(' ', 12) - 13));
    real.dispatched.push_back(d);
    std::vector<std::string> texts = nestedTexts(realCount++);
    if (realDepth >= 2) return;
    ++realDepth;
    for (const std::string& t : texts) {
      MatchIncoming(form.table, t, Dispatch());
      snapshot(form.table.IBusMsgs, real);
    }
    --realDepth;
  };
  for (const std::string& t : topTexts) {
    MatchIncoming(form.table, t, Dispatch());
    snapshot(form.table.IBusMsgs, real);
    if (Log().size() > 500) sim_.view.LogClear();
  }
  sim_.keys.onSend = nullptr;

  // The plain rule, fed the same way.
  Trace plain;
  std::vector<IBusMsgDef> defs = initial;
  int plainCount = 0;
  int plainDepth = 0;
  std::function<void(int)> onDispatch = [&](int d) {
    plain.dispatched.push_back(d);
    std::vector<std::string> texts = nestedTexts(plainCount++);
    if (plainDepth >= 2) return;
    ++plainDepth;
    for (const std::string& t : texts) {
      PlainMatchStep(defs, t, onDispatch);
      snapshot(defs, plain);
    }
    --plainDepth;
  };
  for (const std::string& t : topTexts) {
    PlainMatchStep(defs, t, onDispatch);
    snapshot(defs, plain);
  }

  ASSERT_GT(real.dispatched.size(), 300u);
  EXPECT_EQ(real.dispatched, plain.dispatched);
  ASSERT_EQ(real.states.size(), plain.states.size());
  for (size_t i = 0; i < real.states.size(); ++i) {
    ASSERT_EQ(real.states[i], plain.states[i]) << "after call " << i;
  }
}

}  // namespace
}  // namespace kelvane
