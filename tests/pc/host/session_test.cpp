// Whole sessions of the demo program through the real executable, headless:
// key scripts, the screen dump, the command tail and the exit status.
#include <gtest/gtest.h>

#include "tests/support/run_program.h"

namespace {

using zeltest::RunHeadless;
using zeltest::RunOptions;

// A tick limit far above what the demo needs keeps a runaway session short.
RunOptions Keys(const std::string& script, std::vector<std::string> more = {}) {
  RunOptions o;
  o.hostOptions = {"--keys=" + script, "--max-ticks=500"};
  o.hostOptions.insert(o.hostOptions.end(), more.begin(), more.end());
  o.timeoutSeconds = 20;
  return o;
}

// The first n lines of a screen dump.
std::string Lines(const std::string& screen, int n) {
  size_t at = 0;
  for (int i = 0; i < n && at != std::string::npos; ++i) at = screen.find('\n', at + (i ? 1 : 0));
  return screen.substr(0, at == std::string::npos ? screen.size() : at + 1);
}

TEST(DemoSession, OutOfInputEndsWith124AndDumpsTheScreen) {
  zeltest::RunResult r = RunHeadless("pcdemo", "", Keys("a{Up}{Alt-X}"));
  EXPECT_EQ(r.status, 124) << r.err;
  EXPECT_NE(r.err.find("out of input"), std::string::npos) << r.err;
  EXPECT_EQ(Lines(r.screen, 7),
            "PCDEMO on the virtual PC.\n"
            "Keys are echoed; Esc ends, a digit ends with that exit code.\n"
            "Tail: []\n"
            "key 1E61 'a'\n"
            "key 48E0\n"
            "key 2D00\n"
            "\n");
  // One line per row of the 80x25 screen.
  EXPECT_EQ(std::count(r.screen.begin(), r.screen.end(), '\n'), 25);
}

TEST(DemoSession, DigitEndsWithThatExitCode) {
  zeltest::RunResult r = RunHeadless("pcdemo", "", Keys("x7ignored"));
  EXPECT_EQ(r.status, 7) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.screen.find("key 2D78 'x'\nkey 0837 '7'\n"), std::string::npos) << r.screen;
  EXPECT_EQ(r.screen.find("key 1769"), std::string::npos) << "keys after the end were read";
}

TEST(DemoSession, EscEndsWithZeroAndTheTailIsPassedUnchanged) {
  zeltest::RunResult r = RunHeadless("pcdemo", "A.ZEL  /x", Keys("{Esc}"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.screen.find("Tail: [ A.ZEL  /x]\n"), std::string::npos) << r.screen;
}

TEST(DemoSession, TickLimitEndsTheSession) {
  zeltest::RunResult r = RunHeadless("pcdemo", "", Keys("{Wait 100}", {"--max-ticks=20"}));
  EXPECT_EQ(r.status, 124) << r.err;
  EXPECT_NE(r.err.find("tick limit"), std::string::npos) << r.err;
  EXPECT_NE(r.screen.find("PCDEMO"), std::string::npos);
}

TEST(DemoSession, BadOptionAndHelp) {
  zeltest::RunResult bad = RunHeadless("pcdemo", "", Keys("{Nope}"));
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("{Nope}"), std::string::npos) << bad.err;

  RunOptions help;
  help.hostOptions = {"--help"};
  zeltest::RunResult h = RunHeadless("pcdemo", "", help);
  EXPECT_EQ(h.status, 0);
  EXPECT_NE(h.out.find("--keys="), std::string::npos);
}

}  // namespace
