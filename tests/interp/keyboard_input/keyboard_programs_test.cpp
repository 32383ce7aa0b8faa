// Whole programs run by zelbasic with scripted keys: INPUT with its prompts
// and retry, LINE INPUT, FORM INPUT with the Insert key's overwrite mode,
// INPUT$ and INKEY$, the screen they leave and the values they read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/interp/support/listing_run.h"

namespace {

// The screen rows without their trailing blanks.
std::vector<std::string> Rows(const std::string& screen) {
  std::vector<std::string> rows = zeltest::ScreenRows(screen);
  for (std::string& row : rows) {
    while (!row.empty() && (row.back() == ' ' || row.back() == '\r')) row.pop_back();
  }
  return rows;
}

struct ProgramRun {
  zeltest::RunResult r;
  std::string out;
  std::vector<std::string> rows;
};

// Runs the lines (then QUIT 7, or else the run ends at the "Program end"
// alert, which waits with the program's screen behind it) with the key script.
ProgramRun RunWithKeys(const std::vector<std::string>& lines, const std::string& keys, bool quit = true) {
  const std::string dir = zeltest::MakeTempDir();
  const std::string text = zeltest::CrLfLines(lines) + (quit ? "QUIT 7\r\n" : "");
  ProgramRun run;
  run.r = zeltest::RunListingAs(dir, "PROG.LST", text, {"--keys=" + keys}, "+prog.lst");
  run.out = zeltest::ReadFile(dir + "/OUT.TXT");
  run.rows = Rows(run.r.screen);
  return run;
}

TEST(KeyboardPrograms, InputPromptsRetryAndLineInput) {
  const ProgramRun run = RunWithKeys(
      {"CLS", "INPUT a,b", "INPUT \"Name\";n$", "INPUT \"Who\",w$", "INPUT x", "LINE INPUT l$", "k$=INPUT$(3)",
       "PRINT \"done\"", "OPEN o,#9,out.txt", "PRINT #9,a;\"|\";b;\"|\";n$;\"|\";w$;\"|\";x;\"|\";l$;\"|\";k$",
       "CLOSE #9"},
      "1{Enter}2{Enter}Ann{Enter}Bob{Enter}abc{Enter}5{Enter}a, \"q\"{Enter}xyz", false);
  ASSERT_EQ(run.r.status, 124) << run.r.err << run.r.screen;  // waiting at the alert
  EXPECT_EQ(run.out, "1|2|Ann|Bob|5|a, \"q\"|xyz\r\n");
  ASSERT_GE(run.rows.size(), 8u) << run.r.screen;
  const std::vector<std::string> want = {"? 1", "? 2", "Name? Ann", "WhoBob", "? abc", "? 5", "a, \"q\"", "done"};
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(run.rows[i], want[i]) << "row " << i << "\n" << run.r.screen;
}

// Insert mode rings the bell on a full line and keeps it; after the Insert
// key (overwrite) the same key replaces the character under the cursor.
TEST(KeyboardPrograms, FormInputInsertAndOverwrite) {
  const ProgramRun run = RunWithKeys(
      {"a$=\"abc\"", "FORM INPUT 3 AS a$", "b$=a$", "FORM INPUT 3 AS a$", "FORM INPUT 10,c$", "OPEN o,#9,out.txt",
       "PRINT #9,b$;\"|\";a$;\"|\";c$", "CLOSE #9"},
      "q{Enter}{Ins}q{Right}r{Enter}{Left}{Esc}new{Enter}");
  ASSERT_EQ(run.r.status, 7) << run.r.err << run.r.screen;
  EXPECT_EQ(run.out, "abc|qbr|new\r\n");
}

TEST(KeyboardPrograms, InkeyWaitsInALoop) {
  const ProgramRun run = RunWithKeys({"REPEAT", "k$=INKEY$", "UNTIL k$<>\"\"", "OPEN o,#9,out.txt",
                               "PRINT #9,LEN(k$);ASC(k$);ASC(MID$(k$,2))", "CLOSE #9"},
                              "{Wait 3}{F1}");
  ASSERT_EQ(run.r.status, 7) << run.r.err << run.r.screen;
  EXPECT_EQ(run.out, "2059\r\n");
}

}  // namespace
