// Whole programs run by zelbasic: share-mode conflicts between two channels
// on one file, the bytes each OPEN mode leaves, SEEK/RELSEEK, LOCK/UNLOCK,
// the directory commands and DIR/FILES listings.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/interp/support/listing_run.h"

namespace {

using zeltest::ReadFile;
using zeltest::RunLinesThenQuit;
using zeltest::SplitCrLf;
using zeltest::TryProbe;
using zeltest::WriteFile;

// Two long-form opens of one existing file: the second succeeds or fails by
// the DOS sharing rules (each channel's lock clause is its deny mode; INPUT
// asks for read access, BINARY first for read and write). A failed INPUT open
// gives the DOS sharing violation (32) negated; BINARY, whose tries and the
// create all fail, gives -12 "Access code error".
TEST(ShareModes, SecondOpenOfTheSameFile) {
  struct Case {
    const char* mode;
    const char* first;
    const char* second;
    const char* outcome;
  } cases[] = {
      {"INPUT", "", "", "-32"},                        // deny all, twice
      {"INPUT", "SHARED", "SHARED", "ok"},
      {"INPUT", "SHARED", "", "-32"},                  // the second denies all
      {"INPUT", "", "SHARED", "-32"},                  // the first denies all
      {"INPUT", "LOCK READ", "SHARED", "-32"},         // the first denies reading
      {"INPUT", "LOCK WRITE", "SHARED", "ok"},         // reading is allowed
      {"INPUT", "LOCK WRITE", "LOCK WRITE", "ok"},
      {"INPUT", "SHARED", "LOCK WRITE", "ok"},         // nobody writes yet
      {"INPUT", "LOCK READ", "LOCK READ", "-32"},
      {"INPUT", "LOCK READ WRITE", "SHARED", "-32"},   // as the default
      {"BINARY", "SHARED", "SHARED", "ok"},
      {"BINARY", "", "SHARED", "-12"},
      {"BINARY", "LOCK WRITE", "SHARED", "ok"},        // read/write and write refused, read taken
  };
  const std::string dir = zeltest::MakeTempDir();
  WriteFile(dir + "/S.DAT", "0123456789");
  std::vector<std::string> prog = {"OPEN o,#9,out.txt"};
  std::vector<std::string> procs;
  int i = 0;
  for (const Case& c : cases) {
    const std::string n = "p" + std::to_string(i++);
    prog.insert(prog.end(), {n, "CLOSE #1", "CLOSE #2"});
    auto p = TryProbe(n, {std::string("OPEN \"s.dat\" FOR ") + c.mode + " " + c.first + " AS #1",
                          std::string("OPEN \"s.dat\" FOR ") + c.mode + " " + c.second + " AS #2"});
    procs.insert(procs.end(), p.begin(), p.end());
  }
  prog.push_back("CLOSE #9");
  prog.push_back("QUIT 7");
  prog.insert(prog.end(), procs.begin(), procs.end());
  zeltest::RunResult r = RunLinesThenQuit(dir, prog);
  ASSERT_EQ(r.status, 7) << r.err << r.screen;
  std::vector<std::string> got = SplitCrLf(ReadFile(dir + "/OUT.TXT"));
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t k = 0; k < got.size(); ++k) {
    EXPECT_EQ(got[k], cases[k].outcome) << cases[k].mode << " [" << cases[k].first << "] then [" << cases[k].second
                                        << "]";
  }
}

// The bytes each long-form mode leaves on new and existing files, and SEEK
// and RELSEEK before writing.
TEST(OpenModes, LongFormsAndPositions) {
  const std::string dir = zeltest::MakeTempDir();
  WriteFile(dir + "/UPD.TXT", "0123456789");
  WriteFile(dir + "/SEEK.TXT", "0123456789");
  WriteFile(dir + "/APW.TXT", "ab");
  zeltest::RunResult r = RunLinesThenQuit(dir, {
      "OPEN \"upd.txt\" FOR UPDATE AS #1", "PRINT #1,\"UV\";", "CLOSE #1",
      "OPEN \"rnd.dat\" FOR RANDOM AS #2", "PRINT #2,\"R\";", "CLOSE #2",
      "OPEN \"apw.txt\" FOR APPEND ACCESS WRITE AS #3", "PRINT #3,\"c\";", "CLOSE #3",
      "OPEN \"apn.txt\" FOR APPEND ACCESS READ WRITE SHARED AS #4 LEN=16", "PRINT #4,\"n\";", "CLOSE #4",
      "OPEN \"new.dat\" FOR BINARY ACCESS WRITE LOCK WRITE AS #5", "PRINT #5,\"w\";", "CLOSE #5",
      "OPEN \"empty.dat\" FOR BINARY ACCESS READ AS #6", "CLOSE #6",
      "OPEN u,#7,seek.txt",
      "SEEK #7,4", "PRINT #7,\"X\";",
      "RELSEEK #7,2", "PRINT #7,\"Y\";",
      "SEEK #7,-1", "PRINT #7,\"Z\";",
      "SEEK #7;0", "RELSEEK #7;1", "PRINT #7,\"W\";",
      "CLOSE #7",
  });
  ASSERT_EQ(r.status, 7) << r.err << r.screen;
  EXPECT_EQ(ReadFile(dir + "/UPD.TXT"), "UV23456789");
  EXPECT_EQ(ReadFile(dir + "/RND.DAT"), "R");
  EXPECT_EQ(ReadFile(dir + "/APW.TXT"), "abc");
  EXPECT_EQ(ReadFile(dir + "/APN.TXT"), "n");
  EXPECT_EQ(ReadFile(dir + "/NEW.DAT"), "w");
  EXPECT_TRUE(std::filesystem::exists(dir + "/EMPTY.DAT"));  // created for the read-only try
  EXPECT_EQ(ReadFile(dir + "/EMPTY.DAT"), "");
  EXPECT_EQ(ReadFile(dir + "/SEEK.TXT"), "0W23X56Y8Z");
}

// Failing opens and channel numbers: which error each raises.
TEST(OpenModes, ErrorsOfOpen) {
  const std::string dir = zeltest::MakeTempDir();
  std::vector<std::string> prog = {"OPEN o,#9,out.txt"};
  std::vector<std::string> procs;
  const std::vector<std::vector<std::string>> bodies = {
      {"OPEN \"none.txt\" FOR INPUT AS #1"},            // -2 File not found
      {"OPEN i,#1,none.txt"},                           // -2
      {"OPEN \"none.txt\" FOR UPDATE AS #1"},           // -2
      {"OPEN \"x.txt\" FOR OUTPUT AS #100"},            // 21 Wrong File#
      {"OPEN o,#1,x.txt", "OPEN o,#1,y.txt"},           // 22 File already opened
      {"OPEN \"nodir\\x.txt\" FOR OUTPUT AS #1"},       // -3 Path not found
      {"PRINT #5,1"},                                   // 24 File not opened
  };
  for (size_t i = 0; i < bodies.size(); ++i) {
    const std::string n = "e" + std::to_string(i);
    prog.insert(prog.end(), {n, "CLOSE #1"});
    auto p = TryProbe(n, bodies[i]);
    procs.insert(procs.end(), p.begin(), p.end());
  }
  prog.insert(prog.end(), {"CLOSE #9", "QUIT 7"});
  prog.insert(prog.end(), procs.begin(), procs.end());
  zeltest::RunResult r = RunLinesThenQuit(dir, prog);
  ASSERT_EQ(r.status, 7) << r.err << r.screen;
  EXPECT_EQ(SplitCrLf(ReadFile(dir + "/OUT.TXT")),
            (std::vector<std::string>{"-2", "-2", "-2", "21", "22", "-3", "24"}));
}

// LOCK and UNLOCK of a region through two channels on one shared file: the
// second lock of a locked region raises -98 "Lock violation"; after UNLOCK
// it is granted. FLUSH of a closed channel or a device does nothing.
TEST(LockStatements, RegionLocksBetweenChannels) {
  const std::string dir = zeltest::MakeTempDir();
  WriteFile(dir + "/L.DAT", "0123456789");
  std::vector<std::string> prog = {
      "OPEN o,#9,out.txt",
      "OPEN \"l.dat\" FOR BINARY SHARED AS #1",
      "OPEN \"l.dat\" FOR BINARY SHARED AS #2",
      "LOCK #1,0,4", "a", "LOCK #2,4,4", "PRINT #9,\"b\"", "UNLOCK #1,0,4", "a", "UNLOCK #2,4,4",
      "FLUSH #1", "FLUSH #50", "PRINT #9,_Share",
      "CLOSE #9", "QUIT 7"};
  auto p = TryProbe("a", {"LOCK #2,1,2", "UNLOCK #2,1,2"});
  prog.insert(prog.end(), p.begin(), p.end());
  zeltest::RunResult r = RunLinesThenQuit(dir, prog);
  ASSERT_EQ(r.status, 7) << r.err << r.screen;
  EXPECT_EQ(SplitCrLf(ReadFile(dir + "/OUT.TXT")), (std::vector<std::string>{"-98", "b", "ok", "-1"}));
}

// MKDIR, NAME, CHDIR, KILL, RMDIR on the host folder, and their errors.
TEST(DirectoryCommands, MakeRenameChangeKillRemove) {
  const std::string dir = zeltest::MakeTempDir();
  WriteFile(dir + "/A.TXT", "a");
  WriteFile(dir + "/GONE.TXT", "g");
  std::vector<std::string> prog = {
      "OPEN o,#9,out.txt",
      "MKDIR sub",
      "NAME \"a.txt\" AS \"sub\\b.txt\"",
      "KILL gone.txt",
      "CHDIR sub",
      "OPEN o,#1,c.txt", "PRINT #1,\"c\";", "CLOSE #1",
      "CHDIR \"..\"",
      "MKDIR empty", "RMDIR empty",
      "k0", "k1", "k2", "k3",
      "CLOSE #9", "QUIT 7"};
  const std::vector<std::vector<std::string>> bodies = {
      {"KILL none.txt"}, {"RMDIR sub"}, {"CHDIR nodir"}, {"NAME \"none\" AS \"x\""}};
  for (size_t i = 0; i < bodies.size(); ++i) {
    auto p = TryProbe("k" + std::to_string(i), bodies[i]);
    prog.insert(prog.end(), p.begin(), p.end());
  }
  zeltest::RunResult r = RunLinesThenQuit(dir, prog);
  ASSERT_EQ(r.status, 7) << r.err << r.screen;
  EXPECT_FALSE(std::filesystem::exists(dir + "/A.TXT"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/GONE.TXT"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/EMPTY"));
  EXPECT_EQ(ReadFile(dir + "/SUB/B.TXT"), "a");
  EXPECT_EQ(ReadFile(dir + "/SUB/C.TXT"), "c");
  // Missing file -2; a folder that is not empty -5 (access denied); missing
  // path -3; renaming a missing file -2.
  EXPECT_EQ(SplitCrLf(ReadFile(dir + "/OUT.TXT")), (std::vector<std::string>{"-2", "-5", "-3", "-2"}));
}

// DIR writes names; FILES adds a mark for folders, the size and the stamp;
// TO sends the listing to a file through channel 87.
TEST(DirListings, DirAndFilesToFile) {
  const std::string dir = zeltest::MakeTempDir();
  WriteFile(dir + "/A.TXT", "12345");
  WriteFile(dir + "/B.TXT", "");
  WriteFile(dir + "/C.DAT", "x");
  std::filesystem::create_directory(dir + "/SUB");
  zeltest::RunResult r = RunLinesThenQuit(dir, {
      "DIR \"*.TXT\" TO \"dir.lst\"",
      "FILES *.* files.lst",
      "OPEN o,#1,files.lst",  // channel 87 was closed again: #1 can take the name
      "CLOSE #1",
      "FILES TO all.lst",
  });
  ASSERT_EQ(r.status, 7) << r.err << r.screen;
  std::vector<std::string> names = SplitCrLf(ReadFile(dir + "/DIR.LST"));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "B.TXT"}));

  std::vector<std::string> lines = SplitCrLf(ReadFile(dir + "/ALL.LST"));
  const std::regex stamp(R"(^[ *].{15}[ 0-9]{7} \d\d:\d\d:\d\d \d\d\.\d\d\.\d{4}$)");
  bool sawA = false, sawSub = false, sawEmpty = false;
  for (const std::string& l : lines) {
    SCOPED_TRACE(l);
    EXPECT_TRUE(std::regex_match(l, stamp));
    if (l.rfind(" A.TXT           ", 0) == 0) sawA = l.substr(16, 7) == "      5";
    if (l.rfind(" B.TXT", 0) == 0) sawEmpty = l.substr(16, 7) == "      0";
    if (l.rfind("*SUB ", 0) == 0) sawSub = true;
  }
  EXPECT_TRUE(sawA);
  EXPECT_TRUE(sawEmpty);
  EXPECT_TRUE(sawSub);
}

// PRINT formatting read back from a file: zones across several items, TAB
// back to an earlier column, numbers of several sizes, WRITE's quoting.
TEST(PrintToFile, ZonesTabsAndWrite) {
  const std::string dir = zeltest::MakeTempDir();
  zeltest::RunResult r = RunLinesThenQuit(dir, {
      "OPEN o,#1,p.txt",
      "PRINT #1,1,2,3",
      "PRINT #1,\"abcdefghijklmnopq\",\"r\"",
      "PRINT #1,\"abcdef\";TAB(3);\"x\"",
      "PRINT #1,-0.5;100000;123456789012",
      "PRINT #1,",  // the comma ends the channel part: an empty line
      "WRITE #1,\"q\"\"\",-2;",
      "WRITE #1,\"e\"",
      "CLOSE #1",
  });
  ASSERT_EQ(r.status, 7) << r.err << r.screen;
  EXPECT_EQ(ReadFile(dir + "/P.TXT"),
            "1               2               3\r\n"
            "abcdefghijklmnopq               r\r\n"
            "abcdef\r\n   x\r\n"
            "-0.5100000123456789012\r\n"
            "\r\n"
            "\"q\"\",-2\"e\"\r\n");
}

}  // namespace
