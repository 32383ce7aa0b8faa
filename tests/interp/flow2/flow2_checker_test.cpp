// DEFFN, TRON, the ON event forms, the RESUME comment line and the lines that
// must not turn into procedure calls, as the line checker writes them.
#include <gtest/gtest.h>

#include "tests/interp/support/checker_fixture.h"

namespace {

using checkertest::CheckerTest;
using Code = std::vector<uint16_t>;

#define kOne 3, 0, 0, 0, 0x3FF0
#define kTwo 3, 0, 0, 0, 0x4000

// Codes: token numbers with operands, names as the name pass numbers them;
// every case gives its line kind, and none of these lines opens a block.
void RunCases(CheckerTest& t, const std::vector<checkertest::CodeCase>& cases) {
  checkertest::RunCodeCases(t, cases, [](const CheckerTest::Outcome& o, const checkertest::CodeCase& c) {
    EXPECT_FALSE(o.result.blockHeader) << c.line;
  });
}

// A one-line function: the jump over it, the header with its count and the
// word for the local-area size, the parameters (last first), the value and
// its RETURN.
TEST_F(CheckerTest, DefFnNumericAndString) {
  RunCases(*this, {
      {"DEFFN sq(x)=x*x", "DEFFN sq(x)=x*x",
       {974, 0, 972, 0, 1, 0, 847, 0, 0, 158, 0, 0, 158, 0, 0, 5, 970}, 1},
      {"DEFFN k := 1", "DEFFN k := 1", {974, 0, 972, 0, 0, 0, kOne, 970}, 1},
      {"DEFFN tw$(a$, n%) = a$ + a$", "DEFFN tw$(a$, n%) = a$ + a$",
       {974, 0, 973, 0, 2, 0, 848, 0, 0, 852, 0, 0, 425, 0, 0, 425, 0, 0, 435, 971}, 1},
      {"DEFFN e$ = \"x\"", "DEFFN e$ = \"x\"", {974, 0, 973, 0, 0, 0, 404, 1, 'x', 971}, 1},
  });
  for (const char* bad : {"DEFFN sq(x)", "DEFFN s$(a) = 1", "DEFFN f(a()) = 1", "DEFFN 2"}) {
    Reset();
    EXPECT_FALSE(Check(bad).ok) << bad;
  }
  // A DEFFN header shares the function table with FUNCTION.
  Reset();
  ASSERT_TRUE(Check("DEFFN sq(x)=x*x").ok);
  EXPECT_EQ(Name(19, 0), "sq");
}

TEST_F(CheckerTest, TronFormsAndTroff) {
  RunCases(*this, {
      {"TRON", "TRON", {605, 989}, 1},
      {"TRON #2", "TRON #2", {kTwo, 1, 989}, 1},
      {"TRON show", "TRON show", {932, 0, 988}, 1},
      {"TRON show()", "TRON show()", {932, 0, 988}, 1},
      {"TROFF", "TROFF", {990}, 1},
  });
  EXPECT_FALSE(Check("TRON show(1)").ok);
  EXPECT_TRUE(Check("TRON show").result.callsProcedure);
}

TEST_F(CheckerTest, OnEventForms) {
  RunCases(*this, {
      {"ON ERROR GOSUB h", "ON ERROR GOSUB h", {932, 0, 981}, 1},
      {"ON ERROR @h", "ON ERROR GOSUB h", {932, 0, 981}, 1},
      {"ON ERROR", "ON ERROR", {983}, 1},
      {"ON BREAK GOS h", "ON BREAK GOSUB h", {932, 0, 980}, 1},
      {"ON BREAK CONT", "ON BREAK CONT", {975}, 1},
      {"ON BREAK", "ON BREAK", {982}, 1},
      {"ON MENU", "ON MENU", {933}, 1},
      {"ON MENU GOSUB h", "ON MENU GOSUB h", {932, 0, 937}, 1},
      {"ON MENU M GOSUB h", "ON MENU MESSAGE GOSUB h", {932, 0, 934}, 1},
      {"ON MENU KEY GOSUB h()", "ON MENU KEY GOSUB h()", {932, 0, 935}, 1},
      {"ON MENU BUT GOSUB h", "ON MENU BUTTON GOSUB h", {932, 0, 936}, 1},
      {"ON n% @a; b", "ON n% GOSUB a, b", {89, 0, 0, 2, 1, 1016, 2, 1017, 0, 1017, 4}, 1},
  });
  for (const char* bad : {"ON ERROR GOSUB h(1)", "ON BREAK GOSUB", "ON ERROR x"}) {
    Reset();
    EXPECT_FALSE(Check(bad).ok) << bad;
  }
}

// RESUME and the old ON ERROR forms: the line as typed behind the pointer to
// TRY/CATCH, as a comment without code; after THEN the whole line.
TEST_F(CheckerTest, ResumeBecomesAnOldFeatureComment) {
  RunCases(*this, {
      {"RESUME NEXT", "// OLD: USE TRY/CATCH RESUME NEXT", {}, 1},
      {"  resume 100", "// OLD: USE TRY/CATCH resume 100", {}, 1},
      {"IF a THEN RESUME", "// OLD: USE TRY/CATCH IF a THEN RESUME", {}, 1},
      {"ON ERROR GOTO 100", "// OLD: USE TRY/CATCH ON ERROR GOTO 100", {}, 1},
  });
  // The comment checks again as a comment.
  Reset();
  auto again = Check("// OLD: USE TRY/CATCH RESUME NEXT");
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(again.code, Code{});
  EXPECT_EQ(again.text, "// OLD: USE TRY/CATCH RESUME NEXT");
}

// A statement keyword written in full that its parser refuses is no
// procedure name; a plain RETURN is refused after THEN (EXPROC leaves there).
TEST_F(CheckerTest, RefusedKeywordLinesAreNoCalls) {
  for (const char* bad : {"NEXT", "next", "PRINT (", "IF a THEN RETURN", "RETURN(", "TROFF 1", "CATCH x"}) {
    Reset();
    EXPECT_FALSE(Check(bad).ok) << bad;
  }
  RunCases(*this, {
      {"qq", "qq", {570, 0, 0}, 1},
      {"qq(1)", "qq(1)", {kOne, 4, 0xFFFF, 0xFFFF, 570, 0, 1}, 1},
      // A keyword run into a name is still that keyword.
      {"nexty", "NEXT y", {272, 0, 0, 0}, 3},
      {"IF a THEN EXPROC", "IF a THEN EXPROC", {158, 0, 0, 49, 235, 0, 963, 238}, 1},
      {"IF a THEN RETURN 2", "IF a THEN RETURN 2", {158, 0, 0, 49, 235, 0, kTwo, 970, 238}, 1},
  });
}

// Value parameters, then VAR for the rest of the list: in p(a, VAR b, c) the
// third parameter is a reference too.
TEST_F(CheckerTest, VarSwitchesTheRestOfTheList) {
  auto o = Check("PROCEDURE p(a, VAR b, c)");
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.text, "PROCEDURE p(a, VAR b, c)");
  // Names are numbered in code order: c 0, b 8, a 16.
  EXPECT_EQ(o.code, (Code{572, 0, 3, 0, 853, 0, 0, 853, 8, 0, 847, 16, 0}));
  EXPECT_EQ(o.result.kind, 2);
  EXPECT_TRUE(o.result.blockHeader);
}

}  // namespace
