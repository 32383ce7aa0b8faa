// Whole programs run by zelbasic with scripted keys: INPUT with its prompts
// and retry, LINE INPUT, FORM INPUT with the Insert key's overwrite mode,
// INPUT$ and INKEY$, the screen they leave and the values they read.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

std::string Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

std::vector<std::string> Rows(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream in(screen);
  for (std::string row; std::getline(in, row);) {
    while (!row.empty() && (row.back() == ' ' || row.back() == '\r')) row.pop_back();
    rows.push_back(row);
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
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  if (quit) text += "QUIT 7\r\n";
  Write(dir + "/PROG.LST", text);
  zeltest::RunOptions o;
  o.driveC = dir;
  o.hostOptions = {"--keys=" + keys};
  ProgramRun run;
  run.r = zeltest::RunHeadless("zelbasic", "+prog.lst", o);
  run.out = Read(dir + "/OUT.TXT");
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
