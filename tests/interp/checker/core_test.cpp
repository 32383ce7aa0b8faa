// The checker's core: the furthest position, the code buffer's limit, keyword
// spelling, the stand-in for statements whose parsers come later, the line's
// flags, and the passes over counted texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/interp/support/checker_fixture.h"

namespace checkertest {
namespace {

TEST_F(CheckerTest, FurthestPositionIsTheFurthestAnyAlternativeReached) {
  // ADD fails at the end of its value (10); the assignment form fails later
  // but earlier in the line (4).
  auto o = Check("ADD x, 1 +");
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.furthest, 10u);
  // A character a rewrite inserted ("x:=" read as "x :=") is not counted.
  o = Check("x:=5 +");
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.furthest, 6u);
}

TEST_F(CheckerTest, CodeKeepsOneWordFreeForTheEndWord) {
  // a=1+1 is 11 words, each +b 4 more, the store 3: 390 words with 94 terms.
  std::string line = "a=1+1";
  for (int i = 0; i < 94; ++i) line += "+b";
  auto o = Check(line);
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.code.size(), zel::store::kCodeBufferWords - 1);
  // One word more (a negation) does not fit.
  o = Check("a=-1+1" + line.substr(5));
  EXPECT_FALSE(o.ok);
}

TEST_F(CheckerTest, DeeplyNestedBadLinesEndQuickly) {
  // Each address retries its parenthesised form when the plain one fails, so
  // without a bound this line would take about 2^30 steps.
  std::string line = "y = ";
  for (int i = 0; i < 30; ++i) line += "{(";
  line += "x:";
  for (int i = 0; i < 30; ++i) line += ")}";
  EXPECT_FALSE(Check(line).ok);
  // Deep nesting in a good line is fine.
  std::string good = "y = ";
  for (int i = 0; i < 30; ++i) good += "{(";
  good += "1";
  for (int i = 0; i < 30; ++i) good += ")}";
  EXPECT_TRUE(Check(good).ok);
}

TEST_F(CheckerTest, KeywordsAreWrittenInFullAndApart) {
  struct Case {
    const char* line;
    const char* text;
  };
  const Case cases[] = {
      {"poke1000,1", "POKE 1000,1"},  {"Sw a,b", "SWAP a,b"},     {"clr a", "CLR a"},
      {"POKE 1 ; 2", "POKE 1, 2"},    {"MEMBFILL a b c", "MEMBFILL a,b,c"},
      {"^x", "~x"},                   {"~ x", "~x"},              {"void(x)", "VOID (x)"},
      {"DOUBLE{a}=1", "DOUBLE{a}=1"}, {"double[a} = 1", "DOUBLE{a} = 1"},
  };
  for (const Case& c : cases) {
    auto o = Check(c.line);
    ASSERT_TRUE(o.ok) << c.line;
    EXPECT_EQ(o.text, c.text) << c.line;
  }
}

TEST_F(CheckerTest, StatementsWithoutAParserYetAreKeptAsText) {
  struct Case {
    const char* line;
    const char* text;
    uint8_t kind;
  };
  const Case cases[] = {
      {"BOX 1,2,3,4", "BOX 1,2,3,4", 1},
      {"circle 10,10,5", "CIRCLE 10,10,5", 1},
      {"ellipse 10,10,5,3", "ELLIPSE 10,10,5,3", 1},
      {"b 1,2,3,4", "BOX 1,2,3,4", 1},  // an abbreviation that no other form accepts
  };
  for (const Case& c : cases) {
    auto o = Check(c.line);
    ASSERT_TRUE(o.ok) << c.line;
    EXPECT_EQ(o.text, c.text) << c.line;
    EXPECT_TRUE(o.code.empty()) << c.line;
    EXPECT_EQ(o.result.kind, c.kind) << c.line;
    EXPECT_TRUE(o.result.names.empty()) << c.line;
  }
  // Assignments come first: "i" abbreviates IF and END is a keyword, yet these
  // are assignments.
  for (const char* line : {"i = 1", "end = 5"}) {
    auto o = Check(line);
    ASSERT_TRUE(o.ok) << line;
    EXPECT_EQ(o.code.size(), 8u) << line;
  }
  // Without the stand-in such lines are syntax errors.
  zel::store::CheckerOptions strict;
  strict.acceptUnbuiltStatements = false;
  EXPECT_FALSE(Check("BOX 1,2,3,4", strict).ok);
  EXPECT_TRUE(Check("i = 1", strict).ok);
}

TEST_F(CheckerTest, LineFlagsOnlyFromTheFormThatWon) {
  struct Case {
    const char* line;
    bool calls;
  };
  const Case cases[] = {
      {"p(1)", true}, {"y = FN f", true}, {"s$ = @g$", true}, {"a(1) = 5", false}, {"a = 1", false},
  };
  for (const Case& c : cases) {
    auto o = Check(c.line);
    ASSERT_TRUE(o.ok) << c.line;
    EXPECT_EQ(o.result.callsProcedure, c.calls) << c.line;
    EXPECT_FALSE(o.result.blockHeader) << c.line;
    EXPECT_EQ(o.result.kind, 1) << c.line;
  }
  // DOUBLE{ is found as DO, but it is no loop.
  EXPECT_EQ(Check("DOUBLE{a} = 1").result.kind, 1);
}

TEST_F(CheckerTest, CountedTextsAreSkippedWholeByThePasses) {
  // The literal's words equal token numbers: 158 (a value with a name) and 0.
  std::string bytes = std::string("\x9E\x00\x00\x00", 4);
  auto o = Check("s$ = \"" + bytes + "\"");
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.code, (std::vector<uint16_t>{404, 4, 158, 0, 424, 0, 0}));

  // A word 1060 inside a literal stays; a token 1060 runs the ERROR handler.
  zel::store::CheckerOptions options;
  std::vector<uint16_t> seen;
  options.optimiseLine = [&](std::span<uint16_t> code) {
    seen.assign(code.begin(), code.end());
    code[6] = 1060;  // in place of the concatenation, for the test
  };
  o = Check("s$ = \"$\x04\" + t$", options);
  ASSERT_TRUE(o.ok);
  // The optimiser sees token numbers with resolved names, up to the end word.
  EXPECT_EQ(seen, (std::vector<uint16_t>{404, 2, 0x0424, 425, 4, 0, 435, 424, 0, 0, 0}));  // s is name 0 from the line before
  ASSERT_EQ(o.result.code.size(), 10u);
  EXPECT_EQ(o.result.code[2], 0x0424);
  EXPECT_EQ(o.result.code[6], zel::store::kTokenHandlerTable[zel::store::kErrorStatementToken]);
  EXPECT_EQ(zel::store::kHandlerTokenTable[o.result.code[6]], zel::store::kErrorStatementToken);
}

TEST_F(CheckerTest, NamePositionsGoToTheTextCodec) {
  auto o = Check("total = total + Rate%");
  ASSERT_TRUE(o.ok);
  struct Want {
    uint8_t position, length;
    uint16_t category, reference;
  };
  // In the order the name pass meets them: the two values, then the store.
  const Want want[] = {{8, 5, 0, 0}, {16, 4, 1, 0}, {0, 5, 0, 0}};
  ASSERT_EQ(o.result.names.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(o.result.names[i].position, want[i].position) << i;
    EXPECT_EQ(o.result.names[i].length, want[i].length) << i;
    EXPECT_EQ(o.result.names[i].category, want[i].category) << i;
    EXPECT_EQ(o.result.names[i].reference, want[i].reference) << i;
  }
}

}  // namespace
}  // namespace checkertest
