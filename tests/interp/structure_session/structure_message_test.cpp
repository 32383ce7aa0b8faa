// Test (Shift-F10) in the running editor: an unmatched block statement shows
// its structure message with the cursor on the line of the statement.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/run_program.h"

namespace {

std::string LastRow(const std::string& dump) {
  std::istringstream in(dump);
  std::string row, last;
  while (std::getline(in, row)) last = row;
  return last;
}

TEST(StructureMessage, ShowsAtTheFailingLine) {
  struct Case {
    const char* listing;
    const char* status;  // line number, column and message
  };
  const Case cases[] = {
      {"PRINT 1\r\nFOR i%=1 TO 3\r\nPRINT i%\r\n", "    1   0 FOR - NEXT"},
      {"PRINT 1\r\nPRINT 2\r\nNEXT i%\r\n", "    2   0 NEXT - FOR"},
  };
  for (const Case& c : cases) {
    std::string dir = zeltest::MakeTempDir();
    std::ofstream(dir + "/T.LST", std::ios::binary) << c.listing;
    zeltest::RunOptions o;
    o.driveC = dir;
    o.hostOptions = {"--keys={Shift-F10}{Wait 2}"};
    zeltest::RunResult r = zeltest::RunHeadless("zelbasic", "T.LST", o);
    EXPECT_EQ(r.status, 124) << r.err;
    EXPECT_EQ(LastRow(r.screen).substr(0, 20), c.status) << c.listing;
  }
}

// A run asked for on the command line (+name) lands on the same line.
TEST(StructureMessage, CommandLineRunShowsTheFailingLine) {
  std::string dir = zeltest::MakeTempDir();
  std::ofstream(dir + "/T.LST", std::ios::binary) << "PRINT 1\r\nPRINT 2\r\nNEXT i%\r\nPRINT 3\r\n";
  zeltest::RunOptions o;
  o.driveC = dir;
  o.hostOptions = {"--keys={Wait 2}"};
  zeltest::RunResult r = zeltest::RunHeadless("zelbasic", "+T.LST", o);
  EXPECT_EQ(r.status, 124) << r.err;
  EXPECT_EQ(LastRow(r.screen).substr(0, 20), "    2   0 NEXT - FOR");
}

}  // namespace
