// Whole programs run from a listing ("zelbasic +prog.lst"), their output read
// from the program's screen: loops of each kind, procedures with VAR
// parameters and recursion, SELECT on numbers, ranges and strings, PRINT zones
// and ';'. The run ends at the "Program end" alert, which stays on the screen
// (rows 10-15, centred); the output above it is compared row by row (the
// dump drops trailing blanks).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/interp/support/listing_run.h"

namespace {

// Runs the listing (lines joined with CR LF) with no keys, so the screen is
// dumped while the "Program end" alert waits; returns the 25 rows.
std::vector<std::string> RunProgram(const std::vector<std::string>& lines) {
  zeltest::ScreenRun run = zeltest::RunOnScreen(lines);
  EXPECT_EQ(run.result.status, 124) << run.result.err;  // still waiting at the alert
  EXPECT_EQ(run.dumpedRows, 25u) << run.result.screen;
  return run.rows;
}

// The output rows above the alert, then the alert itself.
void ExpectScreen(const std::vector<std::string>& rows, const std::vector<std::string>& output) {
  ASSERT_LE(output.size(), 10u);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(rows[i], i < output.size() ? output[i] : "") << "row " << i;
  EXPECT_EQ(rows[11], "                               ║ Program end  ║");
  EXPECT_EQ(rows[13], "                               ║   ║Return║   ║");
  for (size_t i = 16; i < 25; ++i) EXPECT_EQ(rows[i], "") << "row " << i;
}

TEST(ScreenPrograms, LoopsOfEachKindCount) {
  ExpectScreen(RunProgram({
                   "FOR i%=1 TO 3",
                   "  PRINT \"for\";i%",
                   "NEXT i%",
                   "n%=0",
                   "WHILE n%<2",
                   "  INC n%",
                   "  PRINT \"while\";n%",
                   "WEND",
                   "REPEAT",
                   "  DEC n%",
                   "  PRINT \"repeat\";n%",
                   "UNTIL n%=0",
                   "DO",
                   "  INC n%",
                   "  PRINT \"do\";n%",
                   "  EXIT IF n%=2",
                   "LOOP",
                   "FOR i%=3 DOWNTO 1",
                   "  FOR j%=1 TO i%",
                   "    PRINT j%;",
                   "  NEXT j%",
                   "  PRINT \"/\";",
                   "NEXT i%",
                   "PRINT",
                   "WHILE n%>5",
                   "  PRINT \"never\"",
                   "WEND",
               }),
               {"for1", "for2", "for3", "while1", "while2", "repeat1", "repeat0", "do1", "do2", "123/12/1/"});
}

TEST(ScreenPrograms, SelectOnNumbersRangesAndStrings) {
  ExpectScreen(RunProgram({
                   "FOR i%=1 TO 8",
                   "  SELECT i%",
                   "  CASE 1 TO 2",
                   "    PRINT \"low \";",
                   "  CASE 4,6",
                   "    PRINT \"even \";",
                   "  CASE 7 TO",
                   "    PRINT \"high \";",
                   "  DEFAULT",
                   "    PRINT \"other \";",
                   "  ENDSELECT",
                   "NEXT i%",
                   "PRINT",
                   "FOR k%=1 TO 3",
                   "  IF k%=1",
                   "    s$=\"x\"",
                   "  ELSE IF k%=2",
                   "    s$=\"ab\"",
                   "  ELSE",
                   "    s$=\"zz\"",
                   "  ENDIF",
                   "  SELECT s$",
                   "  CASE \"x\"",
                   "    PRINT \"is x\"",
                   "  CASE \"ab\"",
                   "    PRINT \"is ab\"",
                   "  DEFAULT",
                   "    PRINT \"no \";s$",
                   "  ENDSELECT",
                   "NEXT k%",
               }),
               {"low low other even other even high high", "is x", "is ab", "no zz"});
}

TEST(ScreenPrograms, PrintZonesAndSemicolons) {
  ExpectScreen(RunProgram({
                   "PRINT \"a\",\"b\";\"c\",-1",
                   "PRINT 1;",
                   "PRINT 2,",
                   "PRINT 3",
                   "PRINT \"0123456789abcdefg\",\"z\"",  // past the first zone: the next one
                   "PRINT ,\"second\"",
                   "PRINT 1.5;-2.25;\"x\"",
               }),
               {"a               bc              -1", "12              3",
                "0123456789abcdefg               z", "                second", "1.5-2.25x"});
}

TEST(ScreenPrograms, RecursionThroughGlobals) {
  ExpectScreen(RunProgram({
                   "n%=6",
                   "r%=1",
                   "@fact",
                   "PRINT \"fact\";r%",
                   "d%=0",
                   "@deep",
                   "PRINT \"depth\";d%",
                   "END",
                   "PROCEDURE fact",
                   "  IF n%>1",
                   "    r%=r%*n%",
                   "    DEC n%",
                   "    @fact",
                   "  ENDIF",
                   "RETURN",
                   "PROCEDURE deep",
                   "  INC d%",
                   "  IF d%<50",
                   "    @deep",
                   "  ENDIF",
                   "RETURN",
               }),
               {"fact720", "depth50"});
}

// Disabled for now: reading a parameter inside a procedure raises
// "Expression too complex" and a VAR parameter is not written back.
TEST(ScreenPrograms, NestedProceduresWriteBackVarParameters) {
  ExpectScreen(RunProgram({
                   "a%=1",
                   "b%=2",
                   "@outer(a%,b%)",
                   "PRINT \"after\";a%;\" \";b%",
                   "f=1",
                   "@factp(6,f)",
                   "PRINT \"factp\";f",
                   "END",
                   "PROCEDURE outer(VAR x%,VAR y%)",
                   "  x%=x%+10",
                   "  @inner(y%)",
                   "  PRINT \"outer\";x%;\" \";y%",
                   "RETURN",
                   "PROCEDURE inner(VAR z%)",
                   "  z%=z%*5",
                   "  PRINT \"inner\";z%",
                   "RETURN",
                   "PROCEDURE factp(n,VAR r)",
                   "  IF n>1",
                   "    r=r*n",
                   "    @factp(n-1,r)",
                   "  ENDIF",
                   "RETURN",
               }),
               {"inner10", "outer11 10", "after11 10", "factp720"});
}

}  // namespace
