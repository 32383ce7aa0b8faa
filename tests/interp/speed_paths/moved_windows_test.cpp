// The engine's host windows on the variable areas and on the interpreter
// stack follow them when they move while a program runs: STACKSIZE puts the
// stack in a new block, and FOR loops and locals then live there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/interp/support/listing_run.h"

namespace {

TEST(MovedWindows, LoopsAndLocalsAfterStackSize) {
  // The array takes the memory above the first stack block, so the larger
  // stack must go elsewhere; the local's address shows that it did.
  const std::string out = zeltest::OutputFileOf(
      {"DIM big%(4000)", "before& = FN where", "STACKSIZE 30000", "s% = 0", "FOR i% = 1 TO 5", "s% = s% + i%",
       "NEXT i%", "PRINT #1, s%; \" \"; FN f(3); \" \"; before& <> FN where"},
      {"FUNCTION f(n%)", "LOCAL k%", "k% = n% * 2", "FOR j% = 1 TO 2", "k% = k% + 1", "NEXT j%", "RETURN k%",
       "ENDFUNC", "FUNCTION where", "LOCAL w%", "RETURN VARPTR(w%) DIV 65536", "ENDFUNC"});
  EXPECT_EQ(out, "15 8 -1\r\n");
}

}  // namespace
