// A whole program run by zelbasic: READ follows the DATA chain through the
// main program and its procedures and writes what it read to a file.
#include <gtest/gtest.h>

#include <string>

#include "tests/interp/support/listing_run.h"

namespace {

// READ n% takes 3, so take runs three times, each READ a$, v going on where the last one stopped:
// "one, 1" and 1 in the main program, two and 2 in take's own DATA line, three and 3 in other,
// which is never called. The field last stays unread. RESTORE more then moves back to the DATA
// line behind the label, so s$ gets three again.
TEST(DataProgram, ReadAcrossProcedures) {
  const std::string dir = zeltest::MakeTempDir();
  zeltest::RunResult r = zeltest::RunListingText(dir, "OPEN o,#1,out.txt\r\n"
                                                      "READ n%\r\n"
                                                      "FOR i%=1 TO n%\r\n"
                                                      "  take\r\n"
                                                      "NEXT i%\r\n"
                                                      "RESTORE more\r\n"
                                                      "READ s$\r\n"
                                                      "PRINT #1,s$\r\n"
                                                      "CLOSE #1\r\n"
                                                      "QUIT 7\r\n"
                                                      "DATA 3,\"one, 1\",1\r\n"
                                                      "PROCEDURE take\r\n"
                                                      "  READ a$, v\r\n"
                                                      "  PRINT #1,a$;v\r\n"
                                                      "  DATA two,2\r\n"
                                                      "RETURN\r\n"
                                                      "PROCEDURE other\r\n"
                                                      "  more:\r\n"
                                                      "  DATA three,3,last\r\n"
                                                      "RETURN\r\n");
  // QUIT 7 stands after CLOSE #1, so any other status stops the test before the file is compared.
  ASSERT_EQ(r.status, 7) << r.err << r.screen;
  // The number follows a$ without a blank: "one, 1" and then 1 give one, 11.
  EXPECT_EQ(zeltest::ReadFile(dir + "/OUT.TXT"),
            "one, 11\r\n"
            "two2\r\n"
            "three3\r\n"
            "three\r\n");
}

}  // namespace
