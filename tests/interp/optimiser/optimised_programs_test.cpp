// Whole programs whose lines the optimiser rewrites give the results worked
// out by hand: integer arithmetic in place, wrap-around, division toward
// zero, folded constants, literals, and the local twins inside procedures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/interp/support/listing_run.h"

namespace {

using zeltest::OutputFileOf;

TEST(OptimisedPrograms, IntegerArithmeticInPlace) {
  EXPECT_EQ(OutputFileOf({"a% = 0",
                          "FOR i% = 1 TO 10",
                          "a% = a% + i% * 2",
                          "NEXT i%",
                          "PRINT #1, a%",
                          "b% = -7",
                          "c% = b% \\ 2",
                          "PRINT #1, c%",
                          "c% = b% \\ 4",
                          "PRINT #1, c%",
                          "c% = 100 \\ b%",
                          "PRINT #1, c%",
                          "d% = b% * 8",
                          "PRINT #1, d%",
                          "e% = 2147483647",
                          "e% = e% + 1",
                          "PRINT #1, e%",
                          "w& = 5",
                          "w& = w& + 1",
                          "PRINT #1, w&",
                          "IF b% <> 0 THEN",
                          "PRINT #1, \"nz\"",
                          "ENDIF",
                          "IF b% = 0 THEN",
                          "PRINT #1, \"z\"",
                          "ENDIF"}),
            "110\r\n-3\r\n-1\r\n-14\r\n-56\r\n-2147483648\r\n6\r\nnz\r\n");
}

// Integer operands whose result stays a double give the double's result,
// beyond the long range too; stored into an integer they wrap as integers do.
TEST(OptimisedPrograms, IntegerOperandsOfDoubleResultsDoNotWrap) {
  EXPECT_EQ(OutputFileOf({"i% = 1073741824", "a = i% * 2", "PRINT #1, a", "j% = -2147483648", "b = ABS(j%)",
                          "PRINT #1, b", "k% = 2147483647", "c = k% + 1", "PRINT #1, c", "d = j% - 1", "PRINT #1, d",
                          "IF k% + 1 > 0 THEN", "PRINT #1, \"above\"", "ENDIF", "PRINT #1, i% * 2", "e = a + i% * 2 * 2",
                          "PRINT #1, e", "m% = i% * 2", "PRINT #1, m%"}),
            "2147483648\r\n2147483648\r\n2147483648\r\n-2147483649\r\nabove\r\n2147483648\r\n6442450944\r\n"
            "-2147483648\r\n");
}

TEST(OptimisedPrograms, DoublesConstantsAndLiterals) {
  EXPECT_EQ(OutputFileOf({"x = 3", "y = x * 2 + 1", "PRINT #1, y", "z = 10 - x", "PRINT #1, z", "p = 2",
                          "k = p + p + 3", "PRINT #1, k", "q = x / 2", "PRINT #1, q", "r = 3 / 1.5 + 1", "PRINT #1, r",
                          "s$ = \"ab\" + \"cd\"", "PRINT #1, s$", "PRINT #1, CHR$(66)", "PRINT #1, \"lit\""}),
            "7\r\n7\r\n7\r\n1.5\r\n3\r\nabcd\r\nB\r\nlit\r\n");
}

TEST(OptimisedPrograms, LocalTwinsOfTheRewrittenForms) {
  EXPECT_EQ(
      OutputFileOf({"pr(3)"}, {"PROCEDURE pr(n%)", "LOCAL k%, q, w&", "k% = n% + 1", "k% = k% * 5", "q = n% * 2",
                               "q = q + 1", "w& = 9", "w& = w& - 1", "PRINT #1, k%; \" \"; q; \" \"; w&", "RETURN"}),
      "20 7 8\r\n");
}

// A string literal as the selector is rewritten to the function that reads
// its characters; every length from 0 to 4 must still give the value of its
// characters, so that it meets the CASE of the same text (and a longer one
// its first four characters).
TEST(OptimisedPrograms, LiteralSelectorsMatchTheirCaseOfEveryLength) {
  std::vector<std::string> lines;
  for (const char* selector : {"", "a", "ab", "abc", "abcd", "abcdef"}) {
    lines.push_back(std::string("SELECT \"") + selector + "\"");
    for (const char* value : {"", "a", "ab", "abc", "abcd"}) {
      lines.push_back(std::string("CASE \"") + value + "\"");
      lines.push_back(std::string("PRINT #1, \"") + value + ";\";");
    }
    lines.push_back("DEFAULT");
    lines.push_back("PRINT #1, \"none;\";");
    lines.push_back("ENDSELECT");
  }
  EXPECT_EQ(OutputFileOf(lines), ";a;ab;abc;abcd;abcd;");
}

// A call inside an expression pushes a value and a type code per argument:
// the rewrites around it (constants moved next to their operator, folded into
// it) keep every operand with its own operator.
TEST(OptimisedPrograms, ConstantsAroundFunctionCallsKeepTheirOperands) {
  EXPECT_EQ(OutputFileOf({"PRINT #1, 1 + 2 * @f(2)", "s = 3", "s = s + 1 + 2 * @f(2)", "PRINT #1, s",
                          "PRINT #1, 10 + 2 * @g(1, 2)", "PRINT #1, 2 * @f(3) + 1", "x = 1 - @f(4) * 3",
                          "PRINT #1, x", "IF 3 < @f(2) + 2 THEN", "PRINT #1, \"less\"", "ENDIF",
                          "@p(1 + 2 * @f(2))", "PRINT #1, 5 + @g(@f(1) * 3, 4)"},
                         {"FUNCTION f(n)", "RETURN n", "ENDFUNC", "FUNCTION g(a, b)", "RETURN a * 10 + b", "ENDFUNC",
                          "PROCEDURE p(v)", "PRINT #1, \"p \"; v", "RETURN"}),
            "5\r\n8\r\n34\r\n7\r\n-11\r\nless\r\np 5\r\n39\r\n");
}

// v = v + @f(...) still reads v before the call: a function that changes v
// does not change what the sum starts from.
TEST(OptimisedPrograms, VariableReadBeforeACallStaysBeforeIt) {
  EXPECT_EQ(OutputFileOf({"s = 0", "s = s + @f", "PRINT #1, s", "t = 0", "t = t + @g(1)", "PRINT #1, t", "u = 5",
                          "u = u * @g(2)", "PRINT #1, u"},
                         {"FUNCTION f", "s = 100", "RETURN 1", "ENDFUNC", "FUNCTION g(n)", "t = 100", "u = 100",
                          "RETURN n", "ENDFUNC"}),
            "1\r\n1\r\n10\r\n");
}

}  // namespace
