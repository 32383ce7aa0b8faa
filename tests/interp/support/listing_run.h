// The whole-program harness: a listing written to PROG.LST in a fresh drive C:
// folder and run by the built zelbasic ("zelbasic +prog.lst"), with what tests
// read back: the files it wrote, the screen rows, the alert it stops at.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace zeltest {

// The lines as a listing holds them, each ended by CR LF.
inline std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

// A text split at CR LF; a last line without one counts too.
inline std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The rows of a screen dump (the dump drops trailing blanks).
inline std::vector<std::string> ScreenRows(const std::string& dump) {
  std::vector<std::string> rows;
  std::istringstream in(dump);
  for (std::string l; std::getline(in, l);) rows.push_back(l);
  return rows;
}

// Writes the listing text to dir/name and runs zelbasic with drive C: on dir,
// exactly the host options given (the key script among them) and the command
// line args ("+name" when empty).
inline RunResult RunListingAs(const std::string& dir, const std::string& name, const std::string& listing,
                              const std::vector<std::string>& hostOptions, const std::string& args = {}) {
  WriteFile(dir + "/" + name, listing);
  RunOptions o;
  o.driveC = dir;
  o.hostOptions = hostOptions;
  return RunHeadless("zelbasic", args.empty() ? "+" + name : args, o);
}

// Writes the listing text to dir/PROG.LST and runs it with drive C: on dir,
// the host options given and then a key script that only waits: a program
// that ends stays at its alert until the run is stopped (status 124).
inline RunResult RunListingText(const std::string& dir, const std::string& listing,
                                const std::vector<std::string>& hostOptions = {}) {
  std::vector<std::string> options = hostOptions;
  options.push_back("--keys={Wait 5}");
  return RunListingAs(dir, "PROG.LST", listing, options, "+prog.lst");
}

// The lines, followed by QUIT 7, run in the folder dir.
inline RunResult RunLinesThenQuit(const std::string& dir, const std::vector<std::string>& lines) {
  return RunListingText(dir, CrLfLines(lines) + "QUIT 7\r\n");
}

// A run read from its screen: the 25 rows (and how many the dump held).
struct ScreenRun {
  RunResult result;
  std::vector<std::string> rows;
  size_t dumpedRows = 0;
  std::string dir;  // drive C:
};

inline ScreenRun RunOnScreen(const std::vector<std::string>& lines, const std::vector<std::string>& hostOptions = {}) {
  ScreenRun run;
  run.dir = MakeTempDir();
  run.result = RunListingText(run.dir, CrLfLines(lines), hostOptions);
  run.rows = ScreenRows(run.result.screen);
  run.dumpedRows = run.rows.size();
  run.rows.resize(25);
  return run;
}

// A run that ends at its alert (rows 10-15, centred; the programs write to
// rows 0-9 only): the output rows down to the last that is not empty, and
// the alert's text row.
struct AlertRun {
  std::vector<std::string> rows;
  std::string alert;
  std::string dir;  // drive C:
  RunResult result;
};

inline AlertRun RunToAlert(const std::vector<std::string>& lines) {
  ScreenRun run = RunOnScreen(lines);
  EXPECT_EQ(run.result.status, 124) << run.result.err;  // still waiting at the alert
  AlertRun out;
  out.alert = run.rows[11];
  out.rows = run.rows;
  out.rows.resize(10);
  while (!out.rows.empty() && out.rows.back().empty()) out.rows.pop_back();
  out.dir = run.dir;
  out.result = run.result;
  return out;
}

// Runs the lines with channel 1 open on OUT.TXT, then closes it and ends with
// QUIT 7 (procs follow the QUIT); the text the program wrote.
inline std::string OutputFileOf(const std::vector<std::string>& lines, const std::vector<std::string>& procs = {}) {
  const std::string dir = MakeTempDir();
  RunResult r = RunListingText(
      dir, "OPEN \"o\",#1,\"out.txt\"\r\n" + CrLfLines(lines) + "CLOSE #1\r\nQUIT 7\r\n" + CrLfLines(procs));
  EXPECT_EQ(r.status, 7) << r.err << r.screen;
  return ReadFile(dir + "/OUT.TXT");
}

// Runs the lines in dir after openLine (which opens channel 9 on OUT.TXT),
// then closes channel 9 and ends with QUIT 7 (procs follow the QUIT); the
// lines of OUT.TXT.
inline std::vector<std::string> OutputLinesIn(const std::string& dir, const std::vector<std::string>& lines,
                                              const std::vector<std::string>& procs = {},
                                              const std::string& openLine = "OPEN \"o\",#9,\"out.txt\"") {
  RunResult r = RunListingText(dir, openLine + "\r\n" + CrLfLines(lines) + "CLOSE #9\r\nQUIT 7\r\n" + CrLfLines(procs));
  EXPECT_EQ(r.status, 7) << r.err << r.screen;
  return SplitCrLf(ReadFile(dir + "/OUT.TXT"));
}

// A procedure that runs body inside TRY and writes "ok" or ERR to channel 9.
inline std::vector<std::string> TryProbe(const std::string& name, const std::vector<std::string>& body) {
  std::vector<std::string> p = {"PROCEDURE " + name, "TRY"};
  p.insert(p.end(), body.begin(), body.end());
  p.insert(p.end(), {"PRINT #9,\"ok\"", "CATCH", "PRINT #9,ERR", "RETURN"});
  return p;
}

}  // namespace zeltest
