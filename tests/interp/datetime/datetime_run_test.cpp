// Whole programs run by zelbasic: DATE$/TIME$ with both date orders, DIR$,
// DFREE, EXEC and SHELL on the virtual PC, CLEAR in a procedure, and the
// program commands SAVE, CHAIN, RUN and LOAD.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/interp/support/listing_run.h"

namespace {

zeltest::RunResult RunListing(const std::string& dir, const std::string& name, const std::vector<std::string>& lines,
                              const std::vector<std::string>& hostOptions = {"--keys={Wait 5}"}) {
  return zeltest::RunListingAs(dir, name, zeltest::CrLfLines(lines), hostOptions);
}

// The lines, then QUIT 7; channel 9 is OUT.TXT.
zeltest::RunResult RunLines(const std::string& dir, std::vector<std::string> lines) {
  lines.insert(lines.begin(), "OPEN \"O\",#9,\"out.txt\"");
  lines.push_back("CLOSE #9");
  lines.push_back("QUIT 7");
  return RunListing(dir, "PROG.LST", lines);
}

TEST(DateTime, SetAndReadInBothOrders) {
  const std::string dir = zeltest::MakeTempDir();
  auto r = RunLines(dir, {
                             "DATE$ = \"24.12.95\"",
                             "PRINT #9,DATE$",
                             "MODE 1",
                             "PRINT #9,DATE$",
                             "DATE$ = \"12/24/05\"",
                             "PRINT #9,DATE$",
                             "MODE 0",
                             "DATE$ = \"1.2.1996\"",
                             "PRINT #9,DATE$",
                             "DATE$ = \"31.2.1997\"",  // DOS refuses it; nothing is reported
                             "PRINT #9,DATE$",
                             "TIME$ = \"9\"",
                             "PRINT #9,LEFT$(TIME$,6)",
                             "SETTIME \"13:45:10\",\"3.4.2001\"",
                             "PRINT #9,LEFT$(TIME$,6);\" \";DATE$",
                         });
  EXPECT_EQ(r.status, 7) << r.err;
  EXPECT_EQ(zeltest::ReadFile(dir + "/OUT.TXT"), zeltest::CrLfLines({"24.12.1995", "12/24/1995", "12/24/2005", "01.02.1996", "01.02.1996",
                                          "09:00:", "13:45: 03.04.2001"}));
}

TEST(Drives, DirDollarAndDfree) {
  const std::string dir = zeltest::MakeTempDir();
  std::filesystem::create_directory(dir + "/sub");
  auto lines = zeltest::TryProbe("badDrive", {"PRINT #9,DIR$(20)"});
  std::vector<std::string> prog = {"PRINT #9,DIR$(0)",
                                   "CHDIR \"sub\"",
                                   "PRINT #9,DIR$(0)",
                                   "PRINT #9,DIR$(3)",
                                   "CHDIR \"\\\"",
                                   "PRINT #9,DFREE(0) > 0;DFREE(20)",
                                   "badDrive"};
  prog.push_back("CLOSE #9");
  prog.push_back("QUIT 7");
  prog.insert(prog.end(), lines.begin(), lines.end());
  prog.insert(prog.begin(), "OPEN \"O\",#9,\"out.txt\"");
  auto r = RunListing(dir, "PROG.LST", prog);
  EXPECT_EQ(r.status, 7) << r.err;
  EXPECT_EQ(zeltest::ReadFile(dir + "/OUT.TXT"), zeltest::CrLfLines({"\\", "\\SUB", "\\SUB", "-10", "59"}));
}

TEST(Programs, ExecAndShell) {
  const std::string dir = zeltest::MakeTempDir();
  // A host program in the mapped folder stands for a child program; it gets
  // its tail as arguments, never through a host shell's parsing.
  const std::string script = "#!/bin/sh\necho \"$@\" > \"" + dir + "/args.txt\"\nexit 5\n";
  zeltest::WriteFile(dir + "/CHILD.EXE", script);
  zeltest::WriteFile(dir + "/COMMAND.COM", script);
  ::chmod((dir + "/CHILD.EXE").c_str(), 0755);
  ::chmod((dir + "/COMMAND.COM").c_str(), 0755);
  auto r = RunLines(dir, {
                             "PRINT #9,EXEC(\"NOSUCH.EXE\",\"\")",
                             "PRINT #9,EXEC(\"CHILD.EXE\",\" one two\")",
                             "PRINT #9,SYSTEM(\"dir *.*\")",
                         });
  EXPECT_EQ(r.status, 7) << r.err;
  EXPECT_EQ(zeltest::ReadFile(dir + "/OUT.TXT"), zeltest::CrLfLines({"-254", "5", "5"}));
  EXPECT_EQ(zeltest::ReadFile(dir + "/args.txt"), "/C dir *.*\n");
}

TEST(Programs, ShellWithoutCommandProcessor) {
  const std::string dir = zeltest::MakeTempDir();
  auto r = RunLines(dir, {"PRINT #9,SYSTEM(\"dir\")", "SHELL \"dir\"", "PRINT #9,\"on\""});
  EXPECT_EQ(r.status, 7) << r.err;
  EXPECT_EQ(zeltest::ReadFile(dir + "/OUT.TXT"), zeltest::CrLfLines({"-1", "on"}));
}

TEST(Programs, ClearInsideAProcedure) {
  const std::string dir = zeltest::MakeTempDir();
  auto probe = zeltest::TryProbe("inside", {"CLEAR"});
  // CLEAR also closes the channels, so the output is opened after it.
  std::vector<std::string> prog = {"x = 5", "CLEAR", "OPEN \"O\",#9,\"out.txt\"", "PRINT #9,x", "inside",
                                   "CLOSE #9", "QUIT 7"};
  prog.insert(prog.end(), probe.begin(), probe.end());
  auto r = RunListing(dir, "PROG.LST", prog);
  EXPECT_EQ(r.status, 7) << r.err;
  EXPECT_EQ(zeltest::ReadFile(dir + "/OUT.TXT"), zeltest::CrLfLines({"0", "56"}));
}

// B saves itself on its first run; CHAIN "B" from A then starts it from the
// beginning with fresh variables, closing A's channels.
TEST(Programs, SaveThenChain) {
  const std::string dir = zeltest::MakeTempDir();
  const std::vector<std::string> b = {
      "check",
      "OPEN \"A\",#9,\"out.txt\"",
      "PRINT #9,\"b\";a",
      "CLOSE #9",
      "QUIT 3",
      "PROCEDURE check",
      "TRY",
      "OPEN \"I\",#8,\"b.zel\"",
      "CLOSE #8",
      "CATCH",
      "SAVE \"b\"",
      "QUIT 1",
      "RETURN",
  };
  auto first = RunListing(dir, "B.LST", b);
  ASSERT_EQ(first.status, 1) << first.err;
  const std::string saved = zeltest::ReadFile(dir + "/B.ZEL");
  ASSERT_GE(saved.size(), 20u);
  EXPECT_EQ(saved.substr(1, 8), "IR-EROVA");

  const std::vector<std::string> a = {
      "OPEN \"O\",#9,\"out.txt\"",
      "OPEN \"O\",#7,\"kept.txt\"",
      "PRINT #7,\"flushed\";",
      "noSuch",
      "a = 5",
      "PRINT #9,\"a\";a",
      "CHAIN \"b\"",
      "QUIT 9",
  };
  auto probe = zeltest::TryProbe("noSuch", {"CHAIN \"nothere\""});
  std::vector<std::string> prog = a;
  prog.insert(prog.end(), probe.begin(), probe.end());
  auto r = RunListing(dir, "A.LST", prog);
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(zeltest::ReadFile(dir + "/OUT.TXT"), zeltest::CrLfLines({"126", "a5", "b0"}));
  EXPECT_EQ(zeltest::ReadFile(dir + "/KEPT.TXT"), "flushed");
}

// RUN starts the program again with its variables cleared.
TEST(Programs, RunAgain) {
  const std::string dir = zeltest::MakeTempDir();
  const std::vector<std::string> prog = {
      "OPEN \"A\",#9,\"out.txt\"",
      "PRINT #9,\"x\";x",
      "CLOSE #9",
      "x = 7",
      "second",
      "OPEN \"O\",#8,\"mark\"",
      "CLOSE #8",
      "RUN",
      "QUIT 9",
      "PROCEDURE second",
      "TRY",
      "OPEN \"I\",#8,\"mark\"",
      "CLOSE #8",
      "QUIT 4",
      "CATCH",
      "RETURN",
  };
  auto r = RunListing(dir, "PROG.LST", prog);
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_EQ(zeltest::ReadFile(dir + "/OUT.TXT"), zeltest::CrLfLines({"x0", "x0"}));
}

// LOAD ends the run; the editor then shows the loaded program. A load that
// fails raises 126.
TEST(Programs, LoadShowsTheProgram) {
  const std::string dir = zeltest::MakeTempDir();
  auto saveRun = RunListing(dir, "B.LST", {"SAVE \"other\"", "QUIT 1", "PRINT \"line of other\""});
  ASSERT_EQ(saveRun.status, 1) << saveRun.err;
  auto probe = zeltest::TryProbe("bad", {"LOAD \"nothere\""});
  std::vector<std::string> prog = {"OPEN \"O\",#9,\"out.txt\"", "bad", "CLOSE #9", "LOAD \"other\"", "QUIT 9"};
  prog.insert(prog.end(), probe.begin(), probe.end());
  const std::string dump = dir + "/screen.txt";
  auto r = RunListing(dir, "PROG.LST", prog, {"--keys={Wait 5}{Enter}{Wait 5}", "--screen-dump=" + dump});
  EXPECT_NE(r.status, 9) << r.err;
  EXPECT_EQ(zeltest::ReadFile(dir + "/OUT.TXT"), zeltest::CrLfLines({"126"}));
  const std::string screen = r.screen.empty() ? zeltest::ReadFile(dump) : r.screen;
  EXPECT_NE(screen.find("line of other"), std::string::npos) << screen;
}

}  // namespace

namespace {

// NEW ends the run into an empty editor; the run's channels are closed on the
// way, so what it wrote reaches the file.
TEST(Programs, NewClosesTheRunsChannels) {
  const std::string dir = zeltest::MakeTempDir();
  const std::string dump = dir + "/screen.txt";
  auto r = RunListing(dir, "PROG.LST", {"OPEN \"O\",#9,\"out.txt\"", "PRINT #9,\"kept\"", "NEW", "QUIT 9"},
                      {"--keys={Wait 5}", "--screen-dump=" + dump});
  EXPECT_EQ(r.status, 124) << r.err;
  EXPECT_EQ(zeltest::ReadFile(dir + "/OUT.TXT"), zeltest::CrLfLines({"kept"}));
  const std::string screen = r.screen.empty() ? zeltest::ReadFile(dump) : r.screen;
  EXPECT_EQ(screen.find("QUIT"), std::string::npos) << screen;
}

// A statement's result stored into an array element: the value is set aside
// while the element's index is computed (RECALL's count into c%(i%)).
TEST(Programs, ResultIntoAnArrayElement) {
  const std::string dir = zeltest::MakeTempDir();
  auto r = RunLines(dir, {"DIM a$(5),c%(3)", "OPEN \"O\",#1,\"r.txt\"", "PRINT #1,\"p\"", "PRINT #1,\"q\"",
                          "CLOSE #1", "OPEN \"I\",#1,\"r.txt\"", "i% = 2", "RECALL #1,a$(),2,c%(i%)", "CLOSE #1",
                          "PRINT #9,c%(2);\" \";c%(1);a$(0);a$(1)"});
  EXPECT_EQ(r.status, 7) << r.err;
  EXPECT_EQ(zeltest::ReadFile(dir + "/OUT.TXT"), zeltest::CrLfLines({"2 0pq"}));
}

}  // namespace
