// The built ZELBASIC with a program on its command line: "+name" merges a
// listing and runs it, Save+Quit writes the program file, a program file loads
// by name, a protected file runs and ends ZELBASIC, a damaged one leaves an
// empty editor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/store/program_file.h"
#include "tests/interp/support/listing_run.h"

namespace {

using zeltest::ReadFile;
using zeltest::WriteFile;

zeltest::RunResult Zel(const std::string& dir, const std::string& args, const std::string& keys) {
  zeltest::RunOptions o;
  o.driveC = dir;
  o.hostOptions = {"--keys=" + keys};
  return zeltest::RunHeadless("zelbasic", args, o);
}

TEST(CommandLine, APlusListingMergesRunsAndSavesOnQuit) {
  std::string dir = zeltest::MakeTempDir();
  WriteFile(dir + "/PROG.LST", "PRINT 1\r\nx = 2\r\n");
  // Enter closes the "Program end" alert of the run.
  zeltest::RunResult shown = Zel(dir, "+prog.lst", "{Enter}{Wait 5}");
  std::vector<std::string> rows = zeltest::ScreenRows(shown.screen);
  ASSERT_EQ(rows.size(), 25u) << shown.err;
  EXPECT_EQ(rows[1], "PRINT 1");
  EXPECT_EQ(rows[2], "x = 2");
  EXPECT_NE(rows[24].find("NONAME.ZEL"), std::string::npos) << rows[24];

  // The merged program counts as changed: quitting saves it under NONAME.ZEL.
  // Enter after the run, then Enter takes Save+Quit.
  EXPECT_EQ(Zel(dir, "+prog.lst", "{Enter}{Shift-F3}{Enter}").status, 0);
  std::string saved = ReadFile(dir + "/NONAME.ZEL");
  ASSERT_GE(saved.size(), 20u);
  EXPECT_EQ(saved.substr(1, 19), std::string(zel::store::kProgramFileHeader.begin() + 1,
                                             zel::store::kProgramFileHeader.end()));

  zeltest::RunResult loaded = Zel(dir, "NONAME", "{Wait 5}");
  rows = zeltest::ScreenRows(loaded.screen);
  ASSERT_EQ(rows.size(), 25u) << loaded.err;
  EXPECT_EQ(rows[1], "PRINT 1");
  EXPECT_EQ(rows[2], "x = 2");
  EXPECT_NE(rows[24].find("NONAME.ZEL"), std::string::npos) << rows[24];

  // With bit 7 of its first byte set the same file is protected: it runs at
  // once and ZELBASIC ends with 0, no key needed.
  saved[0] = static_cast<char>(saved[0] | 0x80);
  WriteFile(dir + "/PROT.ZEL", saved);
  zeltest::RunResult prot = Zel(dir, "prot", "{Wait 5}");
  EXPECT_EQ(prot.status, 0) << prot.err << prot.screen;

  // A damaged file leaves an empty editor (and does not come back at every
  // restart).
  WriteFile(dir + "/BAD.ZEL", ReadFile(dir + "/NONAME.ZEL").substr(0, 40));
  zeltest::RunResult bad = Zel(dir, "bad", "{Wait 5}");
  EXPECT_EQ(bad.status, 124) << bad.err;
  rows = zeltest::ScreenRows(bad.screen);
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[1], "");
}

}  // namespace
