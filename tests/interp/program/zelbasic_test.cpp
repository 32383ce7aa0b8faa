// ZELBASIC as a program on the headless machine: the editor screen, the clock
// driven by the timer, the four builds' requirements, the configuration file,
// typed lines, the tall editor screen, quitting and time in busy programs.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "tests/support/run_program.h"

namespace {

std::vector<std::string> Lines(const std::string& dump) {
  std::vector<std::string> lines;
  std::istringstream in(dump);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

zeltest::RunResult RunZel(const std::string& exe, const std::string& keys, std::vector<std::string> options = {},
                       const std::string& driveC = "", const std::string& args = "") {
  zeltest::RunOptions o;
  o.hostOptions = std::move(options);
  o.hostOptions.push_back("--keys=" + keys);
  o.driveC = driveC;
  return zeltest::RunHeadless(exe, args, o);
}

const char* kMenuBar = "│ File │Search│ Block│Direct│ PgUp │ PgDn │ Undo │Insert│ View │ Run";

TEST(Zelbasic, ShowsTheEditorScreen) {
  zeltest::RunResult r = RunZel("zelbasic", "{Wait 40}");
  EXPECT_EQ(r.status, 124) << r.err;
  std::vector<std::string> rows = Lines(r.screen);
  ASSERT_EQ(rows.size(), 25u) << r.screen;
  EXPECT_EQ(rows[0].rfind(kMenuBar, 0), 0u) << rows[0];
  EXPECT_TRUE(std::regex_search(rows[0], std::regex(" Run +[0-2][0-9]:[0-5][0-9]:[0-5][0-9] ↓↑$"))) << rows[0];
  for (size_t i = 1; i < 24; ++i) EXPECT_EQ(rows[i], "") << i;
  EXPECT_EQ(rows[24].rfind("    0   0 NONAME.ZEL", 0), 0u) << rows[24];
}

TEST(Zelbasic, TheClockFollowsTheTimerPastMidnight) {
  // 300 ticks are 16.5 s: from 23:59:50 the clock passes midnight (the
  // session's end adds the ticks of its last empty key checks).
  zeltest::RunResult r = RunZel("zelbasic", "{Wait 300}", {"--clock=2024-01-01T23:59:50"});
  std::vector<std::string> rows = Lines(r.screen);
  ASSERT_FALSE(rows.empty());
  EXPECT_TRUE(std::regex_search(rows[0], std::regex(" 00:00:[01][0-9] ↓↑$"))) << rows[0];
  zeltest::RunResult before = RunZel("zelbasic", "{Wait 1}", {"--clock=2024-01-01T23:59:30"});
  EXPECT_TRUE(std::regex_search(Lines(before.screen).at(0), std::regex(" 23:59:3[0-9] ↓↑$"))) << before.screen;
}

TEST(Zelbasic, TypedLinesAppearAndQuitEndsWithZero) {
  zeltest::RunResult r = RunZel("zelbasic", "PRINT 1{Enter}  x = 2{Enter}{Up}{Wait 5}");
  std::vector<std::string> rows = Lines(r.screen);
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[1], "PRINT 1");
  EXPECT_EQ(rows[2], "x = 2");
  EXPECT_EQ(rows[24].rfind("    1   0 NONAME.ZEL", 0), 0u) << rows[24];

  // F10 runs the program; Enter closes the "Program end" alert and the editor
  // comes back with the same screen.
  zeltest::RunResult run = RunZel("zelbasic", "PRINT 1{Enter}{F10}{Enter}{Wait 5}");
  std::vector<std::string> after = Lines(run.screen);
  ASSERT_EQ(after.size(), 25u);
  EXPECT_EQ(after[0].rfind(kMenuBar, 0), 0u);
  EXPECT_EQ(after[1], "PRINT 1");

  EXPECT_EQ(RunZel("zelbasic", "{Shift-F3}{Enter}").status, 0);
}

TEST(Zelbasic, BuildsCheckTheirRequirements) {
  struct Case {
    const char* exe;
    std::vector<std::string> options;
    const char* message;  // null: it runs and quits
  };
  const Case cases[] = {
      {"zelbasic-386", {"--cpu=286"}, "Need 80386/486 or better CPU"},
      {"zelbasic-386", {"--cpu=8086"}, "Need 80386/486 or better CPU"},
      {"zelbasic-386", {}, nullptr},
      {"zelbasic-87", {"--no-fpu"}, "No 80x87 Coprozessor installed"},
      {"zelbasic-87", {"--cpu=8086"}, nullptr},
      {"zelbasic-386-87", {"--cpu=286", "--no-fpu"}, "No 80x87 Coprozessor installed"},
      {"zelbasic-386-87", {"--cpu=286"}, "Need 80386/486 or better CPU"},
      {"zelbasic-386-87", {}, nullptr},
      {"zelbasic", {"--cpu=8086", "--no-fpu"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exe);
    zeltest::RunResult r = RunZel(c.exe, "{Shift-F3}{Enter}", c.options);
    if (c.message) {
      EXPECT_EQ(r.status, 255);
      EXPECT_EQ(Lines(r.screen).at(0), c.message);
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
    }
  }
}

TEST(Zelbasic, ReadsTheConfigurationFile) {
  std::string dir = zeltest::MakeTempDir();
  // The long comment is read in two pieces: its last bytes are a line of their own.
  std::ofstream(dir + "/ZELBASIC.CFG", std::ios::binary)
      << "' settings\r\nnn START.ZEL\r\n' " << std::string(197, '-') << "LS+ (read as a line)\r\n";
  zeltest::RunResult r = RunZel("zelbasic", "{Wait 5}", {}, dir);
  std::vector<std::string> rows = Lines(r.screen);
  // LS on a VGA: the 8x8 font gives 50 rows.
  ASSERT_EQ(rows.size(), 50u) << r.screen;
  EXPECT_EQ(rows[49].rfind("    0   0 START.ZEL", 0), 0u) << rows[49];
  zeltest::RunResult ega = RunZel("zelbasic", "{Wait 5}", {"--adapter=ega"}, dir);
  EXPECT_EQ(Lines(ega.screen).size(), 43u);
}

TEST(Zelbasic, MonochromeAdaptersShowTheEditorToo) {
  for (const char* adapter : {"--adapter=mda", "--adapter=hercules", "--adapter=cga"}) {
    SCOPED_TRACE(adapter);
    zeltest::RunResult r = RunZel("zelbasic", "{Wait 5}", {adapter});
    std::vector<std::string> rows = Lines(r.screen);
    ASSERT_EQ(rows.size(), 25u) << r.screen;
    EXPECT_EQ(rows[0].rfind(kMenuBar, 0), 0u) << rows[0];
    EXPECT_EQ(rows[24].rfind("    0   0 NONAME.ZEL", 0), 0u) << rows[24];
  }
}

TEST(Zelbasic, TheCommandLineNamesTheProgram) {
  std::string dir = zeltest::MakeTempDir();
  std::ofstream(dir + "/PROG.ZEL", std::ios::binary) << "RIR-EROVA MS-DOS\x1A\x01\x01\x01";
  std::ofstream(dir + "/TEXT.ZEL", std::ios::binary) << "not a program\r\n";
  struct Case {
    const char* args;
    const char* shown;
  };
  const Case cases[] = {
      // The name keeps the spelling of the command line.
      {"prog", "prog.ZEL"}, {"+prog", "prog.ZEL"}, {"+ PROG", "PROG.ZEL"}, {"text", "NONAME.ZEL"}, {"none", "NONAME.ZEL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    zeltest::RunResult r = RunZel("zelbasic", "{Wait 5}", {}, dir, c.args);
    std::vector<std::string> rows = Lines(r.screen);
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[24].substr(10, std::string(c.shown).size()), c.shown) << rows[24];
  }
}

// A program that makes no service call still lets virtual time run: its
// statements count as work, so the tick limit ends a runaway loop, and a wait
// on the BIOS tick count in memory ends by itself.
TEST(Zelbasic, VirtualTimeRunsInLoopsWithoutServiceCalls) {
  std::string dir = zeltest::MakeTempDir();
  zeltest::WriteFile(dir + "/LOOP.LST", "DO\r\nLOOP\r\n");
  zeltest::RunResult loop = RunZel("zelbasic", "{Wait 5}", {"--max-ticks=50"}, dir, "+loop.lst");
  EXPECT_EQ(loop.status, 124) << loop.err;
  EXPECT_NE(loop.err.find("tick limit"), std::string::npos) << loop.err;

  zeltest::WriteFile(dir + "/WAIT.LST",
                     "t%=PEEK(&H46C)\r\nREPEAT\r\nUNTIL PEEK(&H46C)<>t%\r\nQUIT 3\r\n");
  zeltest::RunResult wait = RunZel("zelbasic", "{Wait 5}", {"--max-ticks=50"}, dir, "+wait.lst");
  EXPECT_EQ(wait.status, 3) << wait.err;
}

}  // namespace
