// Whole programs of string functions run by the built interpreter: the string
// benchmark workload and loops that make and drop many temporaries.
#include <gtest/gtest.h>

#include <string>

#include "tests/interp/support/listing_run.h"

namespace {

using zeltest::ReadFile;
using zeltest::RunListingText;

// 2000 strings of 200 characters: each adds 200 and the code of its 100th
// character, 65 + (100 MOD 26) = 87.
TEST(StringPrograms, BenchmarkWorkloadPrintsItsSum) {
  const std::string dir = zeltest::MakeTempDir();
  const std::string listing = ReadFile(std::string(ZEL_SOURCE_DIR) + "/bench/workloads/strs.lst");
  ASSERT_FALSE(listing.empty());
  zeltest::RunResult r = RunListingText(dir, listing);
  ASSERT_EQ(r.status, 0) << r.err << r.screen;
  EXPECT_EQ(ReadFile(dir + "/RES.TXT"), "574000\r\n");
}

// Loops of nested functions: a leaked temporary would run out of the 100 slots
// (error 14) long before the loops end. The PRINT line runs the functions'
// direct print forms once the line optimiser has made them.
TEST(StringPrograms, LoopsGiveTheirTemporariesBack) {
  const std::string dir = zeltest::MakeTempDir();
  zeltest::RunResult r = RunListingText(dir,
                                        "t%=0\r\n"
                                        "FOR j%=1 TO 300\r\n"
                                        "  s$=\"\"\r\n"
                                        "  FOR i%=1 TO 60\r\n"
                                        "    s$=s$+CHR$(65+(i% MOD 26))\r\n"
                                        "  NEXT i%\r\n"
                                        "  t%=t%+LEN(s$)+ASC(MID$(s$,30,1))+INSTR(s$,\"XYZ\")+RINSTR(s$,\"A\")\r\n"
                                        "  t%=t%+LEN(LOWER$(LEFT$(s$,i%)))+LEN(TRIM$(\"  \"+RIGHT$(s$,3)+\" \"))\r\n"
                                        "  t%=t%+VAL(STR$(j%))-j%+LEN(HEX$(j%,4)+MIRROR$(MKI$(j%)))\r\n"
                                        "NEXT j%\r\n"
                                        "OPEN o,#1,RES.TXT\r\n"
                                        "PRINT #1,t%\r\n"
                                        "PRINT #1,HEX$(255);HEX$(255,3);BIN$(5);BIN$(5,4);OCT$(8);OCT$(8,3);DEC$(-7,3);STR$(-2.5,6,1);MKI$(16706);MKL$(1094861636)\r\n"
                                        "CLOSE #1\r\n"
                                        "QUIT 7\r\n");
  ASSERT_EQ(r.status, 7) << r.err << r.screen;
  // i% is 61 after the inner loop; character 30 is "E", "XYZ" starts at 23,
  // the last "A" is at 52.
  EXPECT_EQ(ReadFile(dir + "/RES.TXT"), std::to_string(300 * (60 + 69 + 23 + 52 + 60 + 3 + 6)) +
                                        "\r\nFF0FF101010110010-07  -2.5BADCBA\r\n");
}

}  // namespace
