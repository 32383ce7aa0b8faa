// Parameters and LOCAL variables of every type read, written, updated,
// copied, swapped and passed on inside procedures and functions: whole
// listings run by the built zelbasic, their output read from the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/interp/support/listing_run.h"

namespace {

// The output rows of a listing (the rows above the "Program end" alert).
std::vector<std::string> OutputOf(const std::vector<std::string>& lines) {
  zeltest::AlertRun run = zeltest::RunToAlert(lines);
  EXPECT_EQ(run.alert, "                               ║ Program end  ║") << run.result.screen;
  return run.rows;
}

TEST(LocalVariables, NumericParametersAndLocalsOfEveryType) {
  EXPECT_EQ(OutputOf({
                "g%=100",
                "@p(7,2.5,1,300,200)",
                "PRINT \"g\";g%",
                "END",
                "PROCEDURE p(a%,d,b!,w&,y|)",
                "  LOCAL l%,e,c!,v&,u|",
                "  l%=a%",
                "  l%+=3",
                "  l%++",
                "  l%<<=1",
                "  e=d",
                "  e*=4",
                "  v&=w&",
                "  v&-=1",
                "  u|=y|",
                "  u|++",
                "  c!=b!",
                "  SWAP l%,g%",  // one local, one global
                "  PRINT l%;\" \";e;\" \";v&;\" \";u|;\" \";c!",
                "  CLR a%",
                "  PRINT a%",
                "RETURN",
            }),
            (std::vector<std::string>{"100 10 299 201 -1", "0", "g22"}));
}

TEST(LocalVariables, StringsReferencesAndLoopsInsideProcedures) {
  EXPECT_EQ(OutputOf({
                "s$=\"x\"",
                "@q(\"ab\",s$)",
                "PRINT s$",
                "PRINT FN twice$(\"z\")",
                "END",
                "PROCEDURE q(a$,VAR r$)",
                "  LOCAL t$,n%,i%",
                "  t$=a$+\"cd\"",
                "  r$=t$+r$",
                "  n%=5",
                "  @dbl(n%)",  // a local passed on as a VAR argument
                "  FOR i%=1 TO 3",
                "    n%+=i%",  // read and written under a loop frame
                "  NEXT i%",
                "  PRINT t$;n%",
                "  SWAP t$,r$",
                "  PRINT t$",
                "RETURN",
                "PROCEDURE dbl(VAR k%)",
                "  k%=k%*2",
                "RETURN",
                "FUNCTION twice$(a$)",
                "  LOCAL t$",
                "  t$=a$+a$",
                "  RETURN t$",
                "ENDFUNC",
            }),
            (std::vector<std::string>{"abcd16", "abcdx", "abcd", "zz"}));
}

}  // namespace
