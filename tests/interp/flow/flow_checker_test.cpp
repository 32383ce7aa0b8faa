// The block statements, procedure headers, calls and jumps as the line checker
// writes them: normalized text, token code and line kind.
#include <gtest/gtest.h>

#include "tests/interp/support/checker_fixture.h"

namespace {

using checkertest::CheckerTest;
using Code = std::vector<uint16_t>;

// Numeric constants are doubles: token 3 and the four words of 1.0, 2.0, 10.0.
#define kOne 3, 0, 0, 0, 0x3FF0
#define kTwo 3, 0, 0, 0, 0x4000
#define kTen 3, 0, 0, 0, 0x4024

// Codes: token numbers with operands; names as the name pass numbers them.
// Every case gives its line kind.
using checkertest::RunCodeCases;

// Name operands after the name pass: # a is 0, % i is 0 (shifted), etc.; the
// second word of a scalar operand is 0.
TEST_F(CheckerTest, ConditionalsAndLoops) {
  RunCodeCases(*this, {
      {"IF a", "IF a", {158, 0, 0, 49, 235, 0}, 2},
      {"IF a THEN", "IF a THEN", {158, 0, 0, 49, 235, 0}, 2},
      {"IF a THEN EXIT", "EXIT IF a", {158, 0, 0, 49, 149, 0}, 4},
      {"IF a THEN EXIT ' why", "EXIT IF a ' why", {158, 0, 0, 49, 149, 0}, 4},
      {"ELSE", "ELSE", {236, 0}, 4},
      {"ELSE a", "ELSE IF a", {461, 0, 158, 0, 0, 49, 237, 0}, 4},
      {"ELSE IF a", "ELSE IF a", {461, 0, 158, 0, 0, 49, 237, 0}, 4},
      {"ENDIF", "ENDIF", {238}, 3},
      {"END IF", "ENDIF", {238}, 3},
      {"END   IF", "ENDIF", {238}, 3},
      {"EN", "ENDIF", {238}, 3},
      {"END", "END", {571}, 1},
      {"END WHILE", "ENDWHILE", {230, 0}, 3},
      {"ENDSELECT", "ENDSELECT", {912}, 3},
      {"END FUNC", "ENDFUNC", {962}, 3},
      {"WHILE a", "WHILE a", {228, 158, 0, 0, 49, 229, 0}, 2},
      {"WEND", "WEND", {230, 0}, 3},
      {"REPEAT", "REPEAT", {233}, 2},
      {"UNTIL a", "UNTIL a", {158, 0, 0, 49, 234, 0}, 3},
      {"DO", "DO", {231}, 2},
      {"DO UNTIL a", "DO UNTIL a", {231, 158, 0, 0, 104, 229, 0}, 2},
      {"LOOP WHILE a", "LOOP WHILE a", {158, 0, 0, 104, 234, 0}, 3},
      {"LOOP", "LOOP", {232, 0}, 3},
      {"EXIT IF a", "EXIT IF a", {158, 0, 0, 49, 149, 0}, 1},
      {"TRY", "TRY", {1045, 0, 0}, 2},
      {"CATCH", "CATCH", {1046}, 3},
  });
}

TEST_F(CheckerTest, ForLoopsByTypeAndForm) {
  RunCodeCases(*this, {
      {"FOR i% = 1 TO 10", "FOR i% = 1 TO 10", {kOne, 1, kTen, 1, 245, 0, 0, 0}, 2},
      {"FOR i%=1 10", "FOR i%=1 TO 10", {kOne, 1, kTen, 1, 245, 0, 0, 0}, 2},
      {"FOR i&=1 TO 10 2", "FOR i&=1 TO 10 STEP 2",
       {kOne, 1, kTen, 1, kTwo, 1, 258, 0, 0, 0}, 2},
      {"FOR b| = 3 DOWNTO 0", "FOR b| = 3 DOWNTO 0", {3, 0, 0, 0, 16392, 1, 3, 0, 0, 0, 0, 1, 265, 0, 0, 0}, 2},
      {"FOR x = 1 TO 2", "FOR x = 1 TO 2", {kOne, kTwo, 269, 0, 0, 0}, 2},
      {"NEXT i%", "NEXT i%", {248, 0, 0, 0}, 3},
      {"NEXT x", "NEXT x", {272, 0, 0, 0}, 3},
  });
}

TEST_F(CheckerTest, SelectAndCaseValues) {
  RunCodeCases(*this, {
      {"SELECT n%", "SELECT n%", {89, 0, 0, 2, 1, 910, 0}, 2},
      {"SWITCH s$", "SWITCH s$", {425, 0, 0, 909, 910, 0}, 2},
      {"CASE \"ab\"", "CASE \"ab\"", {904, 0, 4, 0x6261, 0, 907, 0}, 4},
      {"CASE 1, 3 TO 5, TO 0", "CASE 1, 3 TO 5, TO 0",
       {904, 0, 4, 1, 0, 906, 4, 3, 0, 905, 4, 5, 0, 906, 905, 4, 0, 0, 907, 0}, 4},
      {"CASE 3 TO", "CASE 3 TO", {904, 0, 4, 3, 0, 905, 907, 0}, 4},
      {"CASE -2, $10", "CASE -2, $10", {904, 0, 4, 0xFFFE, 0xFFFF, 906, 4, 16, 0, 907, 0}, 4},
      {"CASE ELSE", "CASE ELSE", {911, 0}, 4},
      {"DEFAULT", "DEFAULT", {911, 0}, 4},
  });
  for (const char* bad : {"CASE \"abcde\"", "CASE \"ab"}) EXPECT_FALSE(Check(bad).ok) << bad;
}

// Radix case values are read as in expressions: the digits stop once the
// value has reached 2^28 (hexadecimal) or 2^31 (base 2), so a digit more than
// 32 bits hold is left over and the line fails instead of wrapping.
TEST_F(CheckerTest, RadixCaseValuesStopAtTheirDigitLimit) {
  const std::string ones(32, '1');
  const std::string binary = "CASE %" + ones;
  RunCodeCases(*this, {
      {"CASE $12345678", "CASE $12345678", {904, 0, 4, 0x5678, 0x1234, 907, 0}, 4},
      {"CASE &hffffffff", "CASE &hffffffff", {904, 0, 4, 0xFFFF, 0xFFFF, 907, 0}, 4},
      {"CASE -&O17", "CASE -&O17", {904, 0, 4, 0xFFF1, 0xFFFF, 907, 0}, 4},
      {binary.c_str(), binary.c_str(), {904, 0, 4, 0xFFFF, 0xFFFF, 907, 0}, 4},
  });
  for (const std::string& bad : {std::string("CASE $123456789"), std::string("CASE &H123456789"),
                                 std::string("CASE &123456789"), binary + "1"}) {
    Reset();
    EXPECT_FALSE(Check(bad).ok) << bad;
  }
}

// THEN followed by a statement; EXIT after THEN takes only a comment (the
// rewrite to EXIT IF would otherwise lose what follows).
TEST_F(CheckerTest, ThenStatementsAndTheirLimits) {
  RunCodeCases(*this, {
      {"IF a THEN b = 1", "IF a THEN b = 1", {158, 0, 0, 49, 235, 0, kOne, 159, 8, 0, 238}, 1},
      {"IF a THEN END", "IF a THEN END", {158, 0, 0, 49, 235, 0, 571, 238}, 1},
      {"IF a THEN RETURN 1", "IF a THEN RETURN 1", {158, 0, 0, 49, 235, 0, kOne, 970, 238}, 1},
  });
  for (const char* bad : {"IF a THEN FOR i = 1 TO 3", "IF a THEN EXIT IF b", "IF a THEN EXIT 3"}) {
    Reset();
    EXPECT_FALSE(Check(bad).ok) << bad;
  }
}

TEST_F(CheckerTest, HeadersCallsAndJumps) {
  // Value parameters, then VAR ones; the last parameter's code comes first.
  RunCodeCases(*this, {
      {"PROCEDURE p(a, b$, VAR c, d())", "PROCEDURE p(a, b$, VAR c, d())",
       {572, 0, 4, 0, 462, 0, 1011, 0, 853, 0, 0, 852, 0, 0, 847, 8, 0}, 2},
      {"PROCEDURE q", "PROCEDURE q", {572, 0, 0, 0}, 2},
      {"FUNCTION f$(n%)", "FUNCTION f$(n%)", {915, 0, 1, 0, 848, 0, 0}, 2},
      {"RETURN", "RETURN", {573}, 3},
      {"RETURN a + 1", "RETURN a + 1", {158, 0, 0, kOne, 7, 970}, 1},
      {"LOCAL i%, s$", "LOCAL i%, s$", {792, 0, 0, 819, 0, 0}, 1},
      {"LOCAL i% = 2", "LOCAL i% = 2", {792, 0, 0, kTwo, 1, 36, 0, 0}, 1},
      {"GOSUB p 1, 2", "GOSUB p 1, 2", {kOne, 4, 0xFFFF, 0xFFFF, kTwo, 4, 0xFFFF, 0xFFFF, 570, 0, 2}, 1},
      {"@p(1, 2)", "@p(1, 2)", {kOne, 4, 0xFFFF, 0xFFFF, kTwo, 4, 0xFFFF, 0xFFFF, 570, 0, 2}, 1},
      {"@ p", "@p", {570, 0, 0}, 1},
      {"ON n% GOSUB a, b, c", "ON n% GOSUB a, b, c",
       {89, 0, 0, 2, 1, 1016, 3, 1017, 0, 1017, 4, 1017, 8}, 1},
      {"GOTO here", "GOTO here", {999, 0}, 1},
  });
  EXPECT_FALSE(Check("PROCEDURE p(a())").ok);
}

}  // namespace
