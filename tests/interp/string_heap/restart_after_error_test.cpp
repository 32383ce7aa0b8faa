// The string heap starts afresh with every run: the texts of LOCAL strings
// whose procedure a run left through an error hold no heap space in the
// next run. Whole listings run several times by the built zelbasic.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/interp/support/listing_run.h"

namespace {

// Six 30000-character strings fill six of the heap's eight blocks; the
// procedure's local takes a seventh and the run ends with error 5 inside it.
// Run five times (Enter closes the alert, F10 runs again), every run gets
// as far as the error.
TEST(HeapRestart, LocalsLeftByAnErrorDoNotLeakIntoTheNextRun) {
  const std::vector<std::string> lines = {
      "DIM a$(5)",
      "FOR i%=0 TO 5",
      "  a$(i%)=SPACE$(30000)",
      "NEXT i%",
      "OPEN \"a\",#1,\"RUNS.TXT\"",
      "PRINT #1,\"allocated\"",
      "CLOSE #1",
      "@p",
      "PROCEDURE p",
      "  LOCAL l$",
      "  l$=SPACE$(30000)",
      "  ERROR 5",
      "RETURN",
  };
  std::string keys = "{Wait 2}";
  for (int i = 1; i < 5; ++i) keys += "{Enter}{Wait 1}{F10}{Wait 2}";
  const std::string dir = zeltest::MakeTempDir();
  zeltest::RunResult r =
      zeltest::RunListingAs(dir, "PROG.LST", zeltest::CrLfLines(lines), {"--keys=" + keys}, "+prog.lst");
  EXPECT_EQ(zeltest::ReadFile(dir + "/RUNS.TXT"), "allocated\r\nallocated\r\nallocated\r\nallocated\r\nallocated\r\n");
  std::vector<std::string> rows = zeltest::ScreenRows(r.screen);
  rows.resize(25);
  EXPECT_NE(rows[11].find("SINGLE{} overflow"), std::string::npos) << r.screen;
}

}  // namespace
