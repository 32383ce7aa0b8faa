// Whole-program runs of RTDEMO.EXE, the library's test program: exit codes,
// the error line and the protected-block demonstration on the screen.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_program.h"

namespace {

// Runs the rtdemo executable as a child process with various arguments and checks its exit status
// and the text of its screen dump. Shows searches the whole dump for a substring, so the tests do
// not pin down where on the screen a text stands.
bool Shows(const zeltest::RunResult& r, const std::string& text) {
  return r.screen.find(text) != std::string::npos;
}

TEST(RtDemo, ExitCodesAndErrorLines) {
  // The status is the low byte of the program's value: -8 gives 256 - 8 = 248, and 300 gives 300 -
  // 256 = 44.
  struct {
    std::string args;
    int status;
    std::string line;  // on the screen; empty: no error line
  } const cases[] = {
      {"error 47", 47, "RIR-EROVA Runtime Error  047"},
      {"error -8", 248, "RIR-EROVA Runtime Error -008"},
      {"error -128", 128, "RIR-EROVA Runtime Error -128"},
      {"divide", 1, "RIR-EROVA Runtime Error  001"},
      {"frames", 14, "RIR-EROVA Runtime Error  014"},
      {"end 256", 0, ""},
      {"end -1", 255, ""},
      {"return 300", 44, ""},
  };
  for (const auto& c : cases) {
    const zeltest::RunResult r = zeltest::RunHeadless("rtdemo", c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    EXPECT_TRUE(Shows(r, "init list")) << c.args << "\n" << r.screen;
    EXPECT_TRUE(Shows(r, "exit list")) << c.args << ": the exit list runs on every end\n" << r.screen;
    if (c.line.empty()) {
      // Looks for the words common to the error lines, so an error with another number fails the
      // test too.
      EXPECT_FALSE(Shows(r, "Runtime Error")) << c.args;
    } else {
      EXPECT_TRUE(Shows(r, c.line)) << c.args << "\n" << r.screen;
    }
  }
}

TEST(RtDemo, ProtectedBlocksAndLocalFrames) {
  const zeltest::RunResult r = zeltest::RunHeadless("rtdemo", "");
  // 7 is an ordinary end here, which is why no error line may show below.
  EXPECT_EQ(r.status, 7) << r.err;
  for (const char* line : {"caught 47, local frames released: yes", "inner caught 8", "outer caught -8",
                           "catch part error went outward: 22", "divide error 1",
                           "frames full at depth 13, error 14", "done"}) {
    EXPECT_TRUE(Shows(r, line)) << line << "\n" << r.screen;
  }
  EXPECT_FALSE(Shows(r, "Runtime Error"));
}

TEST(RtDemo, CtrlBreakStopsWithMinus128) {
  zeltest::RunOptions opt;
  opt.hostOptions = {"--keys=a{Ctrl-Break}b"};
  // A run that misses the break is killed after 20 seconds and reports status -1.
  opt.timeoutSeconds = 20;
  const zeltest::RunResult r = zeltest::RunHeadless("rtdemo", "break", opt);
  // This cannot be mistaken for death by a signal, which RunHeadless reports as 128 plus a signal
  // number, so at least 129.
  EXPECT_EQ(r.status, 128) << r.err;
  EXPECT_TRUE(Shows(r, "key a")) << r.screen;
  EXPECT_TRUE(Shows(r, "RIR-EROVA Runtime Error -128")) << r.screen;
}

}  // namespace
