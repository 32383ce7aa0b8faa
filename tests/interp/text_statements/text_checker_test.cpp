// The text-screen statements, the cursor statements and PRINT's AT and USING
// items as the line checker writes them: normalized text and token code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/interp/support/checker_fixture.h"

namespace {

using checkertest::CheckerTest;
using checkertest::GoldenLine;

// a$ is the first string variable (425, index 0, slot 0); x the first number.
const GoldenLine kCases[] = {
    {"TCLIP 1,2 TO 30,4", "TCLIP 1,2 TO 30,4", "i:1 i:2 i:30 i:4 793"},
    {"TCLIP 1,2,30,4", "TCLIP 1,2,30,4", "i:1 i:2 i:30 i:4 902"},
    {"tclip off", "TCLIP OFF", "795"},
    {"TCLIP O", "TCLIP OFF", "795"},
    {"TBOX 1,2,3,4,1", "TBOX 1,2,3,4,1", "i:1 i:2 i:3 i:4 i:1 798"},
    {"TPBOX 1;2 3,4,0", "TPBOX 1,2,3,4,0", "i:1 i:2 i:3 i:4 i:0 802"},
    {"TCOLOR 7", "TCOLOR 7", "i:7 799"},
    {"TGET 1,2,3,4,a$", "TGET 1,2,3,4,a$", "i:1 i:2 i:3 i:4 425 0 0 800"},
    {"TPUT 5,6,a$", "TPUT 5,6,a$", "i:5 i:6 425 0 0 801"},
    {"TTEXT 1,2,\"hi\"", "TTEXT 1,2,\"hi\"", "i:1 i:2 s:hi 615"},
    {"TTEXT 1,2,3.5", "TTEXT 1,2,3.5", "i:1 i:2 d:3.5 469 615"},
    {"MODE 2", "MODE 2", "i:2 1031"},
    {"DEFNUM 5", "DEFNUM 5", "i:5 474"},
    {"HTAB 5", "HTAB 5", "i:5 806"},
    {"VTAB 6", "VTAB 6", "i:6 992"},
    {"LOCATE 3,4", "LOCATE 3,4", "i:3 806 i:4 992"},
    {"LOCAXY 3,4", "LOCAXY 3,4", "i:3 806 i:4 992"},
    {"LOCAYX 3,4", "LOCAYX 3,4", "i:3 992 i:4 806"},
    {"WRAP ON", "WRAP ON", "602 796"},
    {"WRAP FALSE", "WRAP FALSE", "601 796"},
    {"SCROLL OFF", "SCROLL OFF", "601 820"},
    {"SCROLL TRUE", "SCROLL TRUE", "602 820"},
    // PRINT AT: the cursor statements, then the items; two items side by side
    // get a ";".
    {"PRINT AT(1,2);\"x\"", "PRINT AT(1,2);\"x\"", "557 i:1 806 i:2 992 s:x 405 255"},
    {"PRINT ATXY(1,2)\"x\";", "PRINT ATXY(1,2);\"x\";", "557 i:1 806 i:2 992 s:x 405 256"},
    {"PRINT ATYX(1,2)", "PRINT ATYX(1,2)", "557 i:1 992 i:2 806 255"},
    {"PRINT \"a\";AT(3,4);\"b\"", "PRINT \"a\";AT(3,4);\"b\"", "557 s:a 405 i:3 806 i:4 992 s:b 405 255"},
    // AT is a cursor item on the screen only.
    {"PRINT at", "PRINT at", "557 158 0 0 252 255"},
    // USING: the format, 956, items (959 string, 958 number), 957 [255].
    {"PRINT USING \"##\";1,2", "PRINT USING \"##\";1,2", "557 s:## 956 d:1 958 d:2 958 957 255"},
    {"PRINT USING \"&\";a$;", "PRINT USING \"&\";a$;", "557 s:& 956 425 0 0 959 957"},
    {"PRINT USING \"ab\"", "PRINT USING \"ab\"", "557 s:ab 956 957 255"},
    {"PRINT USING \"ab\";", "PRINT USING \"ab\";", "557 s:ab 956 957"},
    {"PRINT #1,USING \"#\";2", "PRINT #1,USING \"#\";2", "i:1 556 s:# 956 d:2 958 957 255"},
    {"LPRINT USING \"#\";2", "LPRINT USING \"#\";2", "1018 s:# 956 d:2 958 957 255"},
    {"PRINT \"t\";USING \"#\";2", "PRINT \"t\";USING \"#\";2", "557 s:t 405 s:# 956 d:2 958 957 255"},
    // The quoted short-form OPEN mode: a string, then ASC (441).
    {"OPEN \"O\",#1,\"R.TXT\"", "OPEN \"O\",#1,\"R.TXT\"", "s:O 441 i:1 s:R.TXT 4 128 0 555"},
};

// Codes in the notation of checkertest::ExpandCode.
TEST_F(CheckerTest, TextStatementsAndPrintItems) { checkertest::RunGoldenLines(*this, kCases); }

TEST_F(CheckerTest, MalformedTextStatementsAreRejected) {
  zel::store::CheckerOptions strict;
  strict.acceptUnbuiltStatements = false;
  for (const char* line : {
           "TGET 1,2,3,4,5",        // the target must be a string variable
           "TGET 1,2,3,4",
           "TPUT 1,2,3",            // the block must be a string
           "TBOX 1,2,3,4",          // five arguments
           "TBOX 1,2,3,4,5,6",
           "TCLIP 1,2 TO 3",
           "TCLIP OFF 1",
           "LOCATE 1",
           "WRAP 1",                // ON, OFF, TRUE or FALSE only
           "PRINT AT(1);\"x\"",
           "PRINT USING \"#\";1 2",  // USING items need separators
           "PRINT USING 5;1",
       }) {
    Reset();
    EXPECT_FALSE(Check(line, strict).ok) << line;
  }
}

}  // namespace
