// Lines typed into the running ZELBASIC go through the line checker when the
// cursor leaves them: accepted lines come back normalized, a rejected one stays
// with "Syntax Error" and the cursor at the furthest position reached.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/run_program.h"

namespace {

std::vector<std::string> Rows(const std::string& dump) {
  std::vector<std::string> rows;
  std::istringstream in(dump);
  for (std::string l; std::getline(in, l);) rows.push_back(l);
  return rows;
}

TEST(TypedLines, AreShownNormalizedOrRejected) {
  zeltest::RunOptions o;
  o.hostOptions = {"--keys=A%=len(B$)+Abs(-3){Enter}poke 1000,peek(5){Enter}x = (1{Enter}"};
  zeltest::RunResult r = zeltest::RunHeadless("zelbasic", "", o);
  EXPECT_EQ(r.status, 124) << r.err;
  std::vector<std::string> rows = Rows(r.screen);
  ASSERT_EQ(rows.size(), 25u) << r.screen;
  EXPECT_EQ(rows[1], "a%=LEN(b$)+ABS(-3)");  // keywords canonical, names in lower case
  EXPECT_EQ(rows[2], "POKE 1000,PEEK(5)");
  EXPECT_EQ(rows[3], "x = (1");              // kept in the buffer as typed
  // Line 2 (counted from 0), cursor at the end where the checker gave up.
  EXPECT_EQ(rows[24].substr(0, 22), "    2   6 Syntax Error") << rows[24];
}

}  // namespace
