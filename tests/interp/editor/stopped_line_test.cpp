// After a run that stops (-128), the editor shows "Stopped" without an alert
// and puts the cursor on the stopped statement's line, as after an error:
// whole listings run by the built zelbasic, the status row read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/interp/support/listing_run.h"

namespace {

struct Case {
  const char* keys;
  std::vector<std::string> lines;
  const char* status;  // the start of the status row: line number, column, message
};

TEST(StoppedLine, CursorGoesToTheStoppedStatement) {
  const Case cases[] = {
      // ERROR -128 stops like the break key.
      {"{Wait 2}", {"PRINT 1", "PRINT 2", "ERROR -128", "PRINT 3"}, "    2   0 Stopped"},
      // Ctrl-Break seen at the next statement start, "Stop ?" answered OK.
      {"{Ctrl-Break}{Enter}{Wait 2}", {"PRINT 1", "DO", "  k$=INKEY$", "  x=x+1", "LOOP"}, "    3   0 Stopped"},
      {"{Wait 2}{Enter}{Wait 2}", {"PRINT 1", "ERROR 5", "PRINT 3"}, "    1   0 SINGLE{} overflow"},
  };
  for (const Case& c : cases) {
    const std::string dir = zeltest::MakeTempDir();
    zeltest::RunResult r = zeltest::RunListingAs(dir, "PROG.LST", zeltest::CrLfLines(c.lines),
                                                 {"--keys=" + std::string(c.keys), "--max-ticks=400"}, "+prog.lst");
    std::vector<std::string> rows = zeltest::ScreenRows(r.screen);
    rows.resize(25);
    EXPECT_EQ(rows[24].substr(0, std::string(c.status).size()), c.status) << c.lines[1] << "\n" << r.screen;
  }
}

}  // namespace
