// Whole programs run by zelbasic on the virtual PC's own DOS: the directory
// search and transfer address, EXIST, INTR to DOS, MFREE's error, and the
// repeatable generators after RANDOMIZE.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/interp/support/listing_run.h"

namespace {

// Runs the lines with channel 9 open on OUT.TXT (closed at the end, then QUIT
// 7; procs follow the QUIT); the lines of OUT.TXT.
std::vector<std::string> RunToOut(const std::string& dir, const std::vector<std::string>& lines,
                                  const std::vector<std::string>& procs = {}) {
  return zeltest::OutputLinesIn(dir, lines, procs, "OPEN o,#9,out.txt");
}

// Positive numbers print without a leading blank here.
TEST(SystemPrograms, DirectorySearchAndTransferAddress) {
  const std::string dir = zeltest::MakeTempDir();
  zeltest::WriteFile(dir + "/DATA.BIN", "0123456789");
  const auto out = RunToOut(dir, {
      "PRINT #9,EXIST(\"missing.txt\")",
      "PRINT #9,EXIST(\"data.bin\")",
      "PRINT #9,EXIST(\"nodir\\x.txt\")",
      "PRINT #9,FSFIRST(\"*.BIN\",0)",
      "d%=FGETDTA()",
      "PRINT #9,CHR$(PEEK(d%+30));CHR$(PEEK(d%+31))",
      "PRINT #9,LPEEK(d%+26)",
      "PRINT #9,FSNEXT()",
      "PRINT #9,FSFIRST(\"*.XYZ\",0)",
      "PRINT #9,FSFIRST(\"nodir\\*.*\",0)",
      "b%=MALLOC(64)",
      "PRINT #9,FSETDTA(b%)",
      "PRINT #9,FGETDTA()=b%",
      "PRINT #9,FSFIRST(\"DATA.BIN\",0)",
      "PRINT #9,CHR$(PEEK(b%+31))",
  });
  const std::vector<std::string> expected = {
      "0", "-1", "0",
      "0", "DA", "10",  // the found name at 30, its size at 26
      "-18",            // no more files
      "-18", "-3",      // no match; no such path
      "0", "-1", "0", "A",
  };
  EXPECT_EQ(out, expected);
}

TEST(SystemPrograms, IntrReachesDosAndMfreeRaisesItsError) {
  const std::string dir = zeltest::MakeTempDir();
  const auto out = RunToOut(dir,
                            {
                                "v%=INTR(&H21,_AH=&H30,_AL=0,_CX=77)",
                                "PRINT #9,v% AND 255",
                                "PRINT #9,_BH",
                                "PRINT #9,_CX",
                                "probe",
                                "PRINT #9,MALLOC(-1) MOD 16",
                                "PRINT #9,MALLOC(-1)>100000",
                            },
                            {"PROCEDURE probe", "TRY", "~MFREE(&H12340000)", "PRINT #9,\"ok\"", "CATCH",
                             "PRINT #9,ERR", "RETURN"});
  const std::vector<std::string> expected = {"6", "255", "0", "-9", "0", "-1"};
  EXPECT_EQ(out, expected);
}

TEST(SystemPrograms, RandomizeRepeatsAcrossRuns) {
  const std::vector<std::string> prog = {"RANDOMIZE 1", "PRINT #9,RND", "PRINT #9,RAND(1000)", "PRINT #9,RAND(1)"};
  const auto a = RunToOut(zeltest::MakeTempDir(), prog);
  const auto b = RunToOut(zeltest::MakeTempDir(), prog);
  EXPECT_EQ(a, b);
  // RND state 1 x 2^32 steps to 0.90010070800785..; RAND state 1 to 41C67EA6h:
  // 16838 x 1000 / 65536 = 256.
  const std::vector<std::string> expected = {"0.900100708007852", "256", "0"};
  EXPECT_EQ(a, expected);
}

}  // namespace
