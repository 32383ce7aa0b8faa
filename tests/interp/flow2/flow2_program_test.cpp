// ON x GOSUB, CATCH below nested procedures with VAR parameters, mixed
// parameter lists, DEFFN, TRON in its three forms, CONT in a CASE body,
// ON ERROR GOSUB and the RESUME comment: whole listings run by the built
// zelbasic, their output read from the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/interp/support/listing_run.h"

namespace {

// The output rows above the alert, the alert's text row and drive C:.
using Outcome = zeltest::AlertRun;
using zeltest::RunToAlert;

// The rows of a listing that ends normally.
std::vector<std::string> OutputOf(const std::vector<std::string>& lines) {
  Outcome o = RunToAlert(lines);
  EXPECT_NE(o.alert.find("Program end"), std::string::npos) << o.alert;
  return o.rows;
}

using Rows = std::vector<std::string>;

TEST(FlowPrograms, OnIndexGosubCallsOnlyInsideTheList) {
  EXPECT_EQ(OutputOf({
                "FOR i%=-1 TO 4",
                "  ON i% GOSUB one,two,three",
                "NEXT i%",
                "n%=2",
                "ON n%+1 @one;two;three",
                "END",
                "PROCEDURE one",
                "  PRINT \"one\"",
                "RETURN",
                "PROCEDURE two",
                "  PRINT \"two\"",
                "RETURN",
                "PROCEDURE three",
                "  PRINT \"three\";i%",
                "RETURN",
            }),
            (Rows{"one", "two", "three3", "three5"}));
}

// A VAR parameter is copied in at the call and out at the return: the
// caller's variable keeps its old value meanwhile. An error caught by a TRY
// in the outer procedure unwinds every frame above its TryFrame: the inner
// procedure's VAR parameters go back to the outer one's slots, and the outer
// procedure's own parameters, which lie above its TryFrame, are written back
// to the main program's variables at that moment too.
TEST(FlowPrograms, CatchBelowNestedProceduresWithVarParameters) {
  EXPECT_EQ(OutputOf({
                "v=1",
                "s$=\"a\"",
                "@outer(0,v,s$)",
                "PRINT \"after \";v;\" \";s$",
                "@outer(1,v,s$)",
                "PRINT \"after \";v;\" \";s$",
                "END",
                "PROCEDURE outer(fail,VAR x,VAR t$)",
                "  x=x+10",
                "  t$=t$+\"b\"",
                "  TRY",
                "    @inner(fail,x,t$)",
                "    PRINT \"o \";x;\" \";t$;\" \";v;\" \";s$",
                "    EXPROC",  // a RETURN here would close the PROCEDURE inside its TRY
                "  CATCH",
                "  PRINT \"caught \";ERR;\" \";x;\" \";t$;\" \";v;\" \";s$",
                "RETURN",
                "PROCEDURE inner(fail,VAR y,VAR u$)",
                "  y=y+100",
                "  u$=u$+\"c\"",
                "  PRINT \"i \";y;\" \";u$;\" \";v;\" \";s$",
                "  IF fail THEN ERROR 5",
                "RETURN",
            }),
            (Rows{"i 111 abc 1 a", "o 111 abc 1 a", "after 111 abc", "i 221 abcbc 111 abc",
                  "caught 5 221 abcbc 221 abcbc", "after 221 abcbc"}));
}

// After VAR every parameter is a reference: p(a, VAR b, c) writes b and c
// back, and a value for c is a parameter mismatch.
TEST(FlowPrograms, MixedParameterListValueVarAndTheRest) {
  Outcome o = RunToAlert({
      "g=1",
      "h=10",
      "k=100",
      "@p(g,h,k)",
      "PRINT g;\" \";h;\" \";k",
      "@p(1,h,3)",
      "PRINT \"not here\"",
      "END",
      "PROCEDURE p(a,VAR b,c)",
      "  a=a+1",
      "  b=b+2",
      "  c=c+3",
      "  PRINT a;\" \";b;\" \";c;\" \";h",
      "RETURN",
  });
  EXPECT_EQ(o.rows, (Rows{"2 12 103 10", "1 12 103"}));
  EXPECT_NE(o.alert.find("Parameter mismatch"), std::string::npos) << o.alert;
}

// DEFFN: numeric and string, with and without parameters, called by FN and
// @; inside a procedure its body sees only its own parameters besides the
// globals (the procedure's locals x and i% are hidden there), and the locals
// and the loop after the definition keep their slots.
TEST(FlowPrograms, DefFnFunctions) {
  EXPECT_EQ(OutputOf({
                "DEFFN sq(x)=x*x",
                "DEFFN k=42",
                "DEFFN tw$(a$)=a$+a$",
                "x=5",
                "PRINT FN sq(3);\" \";@sq(x+1);\" \";FN k;\" \";x",
                "PRINT FN tw$(\"ab\");@tw$(\"c\")",
                "i%=100",
                "@p",
                "END",
                "PROCEDURE p",
                "  LOCAL x,i%",
                "  x=7",
                "  FOR i%=1 TO 2",
                "    DEFFN d(x)=x*10+i%",
                "    PRINT FN d(i%);\" \";x;\" \";i%",
                "  NEXT i%",
                "RETURN",
            }),
            (Rows{"9 36 42 5", "ababcc", "110 7 1", "120 7 2"}));
  Outcome o = RunToAlert({"DEFFN sq(x)=x*x", "PRINT FN sq(1,2)", "END"});
  EXPECT_NE(o.alert.find("Too many parameters"), std::string::npos) << o.alert;
  // The definition line itself is jumped over in the flow.
  EXPECT_EQ(OutputOf({"PRINT 1", "DEFFN z=1/0", "PRINT 2", "END"}), (Rows{"1", "2"}));
}

// The parameters and the LOCALs of the procedure that holds the TRY stay its
// own in the CATCH part: the string value parameter, the VAR string (whose
// caller gets a copy of its text at the error), the LOCAL string and the
// array parameter keep their texts and data across a heap compaction, and
// RETURN hands the string and the array back to the caller.
TEST(FlowPrograms, CatchKeepsTheTryOwnersParametersAndLocals) {
  EXPECT_EQ(OutputOf({
                "DIM a%(3)",
                "a%(1)=5",
                "s$=\"abc\"",
                "@p(\"par\",s$,a%())",
                "PRINT s$;\" \";DIM?(a%());\" \";a%(1)",
                "END",
                "PROCEDURE p(v$,VAR t$,b%())",
                "  LOCAL l$",
                "  l$=\"loc\"",
                "  TRY",
                "    t$=t$+\"d\"",
                "    ERROR 5",
                "  CATCH",
                "  FOR i%=1 TO 3000",  // enough garbage for several compactions
                "    u$=STRING$(50,\"q\")+STR$(i%)",
                "  NEXT i%",
                "  t$=t$+\"e\"",
                "  PRINT v$;\" \";t$;\" \";l$;\" \";DIM?(b%());\" \";b%(1);\" \";s$",
                "RETURN",
            }),
            (Rows{"par abcde loc 4 5 abcd", "abcde 4 5"}));
}

// TRON procedure: called before every statement; TRACE$ gives the line of the
// statement about to run there, and nothing outside.
TEST(FlowPrograms, TronProcedureSeesEveryStatement) {
  EXPECT_EQ(OutputOf({
                "PRINT \"[\";TRACE$;\"]\"",
                "TRON t",
                "a=1",
                "IF a THEN b=2",
                "TROFF",
                "PRINT \"done \";b",
                "END",
                "PROCEDURE t",
                "  PRINT \"> \";TRACE$",
                "RETURN",
            }),
            (Rows{"[]", "> a=1", "> IF a THEN b=2", "> TROFF", "done 2"}));
}

// TRON alone traces to the screen, TRON #n to an open channel (a channel
// that is not open gets nothing), TRON #100 and above act as TROFF.
TEST(FlowPrograms, TronToTheScreenAndToAChannel) {
  EXPECT_EQ(OutputOf({"TRON", "a=1", "TROFF", "PRINT a", "END"}), (Rows{"a=1", "TROFF", "1"}));
  Outcome o = RunToAlert({
      "OPEN \"O\",#1,\"T.TXT\"",
      "TRON #5",  // not open: nothing is written
      "a=0",
      "TRON #1",
      "a=1",
      "PRINT \"shown\"",
      "TRON #100",
      "a=2",
      "CLOSE #1",
      "END",
  });
  EXPECT_EQ(o.rows, (Rows{"shown"}));
  EXPECT_EQ(zeltest::ReadFile(o.dir + "/T.TXT"), "a=1\r\nPRINT \"shown\"\r\nTRON #100\r\n");
}

// CONT as the last statement of a CASE body runs the next CASE body without
// its test; in the last body it does nothing.
TEST(FlowPrograms, ContFallsIntoTheNextCase) {
  EXPECT_EQ(OutputOf({
                "FOR x%=1 TO 3",
                "  SELECT x%",
                "  CASE 1",
                "    PRINT \"c1\"",
                "  CASE 2",
                "    PRINT \"c2\"",
                "    CONT",
                "  CASE 7",
                "    PRINT \"c7\"",
                "  CASE 3",
                "    PRINT \"c3\"",
                "    CONT",
                "  ENDSELECT",
                "NEXT x%",
            }),
            (Rows{"c1", "c2", "c7", "c3"}));
}

// ON ERROR GOSUB: the procedure runs once with FATAL set, then the error is
// shown.
TEST(FlowPrograms, OnErrorProcedureRunsOnce) {
  Outcome o = RunToAlert({
      "ON ERROR GOSUB handler",
      "PRINT \"start\"",
      "ERROR 7",
      "PRINT \"not here\"",
      "END",
      "PROCEDURE handler",
      "  PRINT \"handler \";ERR;\" \";FATAL",
      "RETURN",
  });
  EXPECT_EQ(o.rows, (Rows{"start", "handler 7 1"}));
  EXPECT_NE(o.alert.find("Redimension"), std::string::npos) << o.alert;
}

// RESUME lines are merged as comments and do nothing when run.
TEST(FlowPrograms, ResumeLinesAreComments) {
  EXPECT_EQ(OutputOf({
                "PRINT 1",
                "RESUME NEXT",
                "IF 1 THEN RESUME",
                "ON ERROR GOTO 100",
                "PRINT 2",
            }),
            (Rows{"1", "2"}));
}

// An error caught inside a string expression leaves no temporary string in
// use: 250 caught errors each give ERR 5 (never 14, "Expression too
// complex"), and a temporary of the caller's expression, made before the
// function that holds the TRY was called, keeps its text.
TEST(FlowPrograms, CaughtErrorsInStringExpressionsKeepNoTemporaries) {
  EXPECT_EQ(OutputOf({
                "FOR i%=1 TO 250",
                "  @p",
                "  t$=STR$(i%)+@h$(i%)",
                "NEXT i%",
                "PRINT n5;\" \";n14;\" \";t$",
                "END",
                "PROCEDURE p",
                "  TRY",
                "    a$=STR$(i%)+@g$(1)",
                "    EXPROC",
                "  CATCH",
                "  IF ERR=5 THEN INC n5",
                "  IF ERR=14 THEN INC n14",
                "RETURN",
                "FUNCTION g$(n%)",
                "  ERROR 5",
                "  RETURN \"x\"",
                "ENDFUNC",
                "FUNCTION h$(n%)",
                "  TRY",
                "    z$=\"q\"+@g$(n%)",
                "    RETURN z$",
                "  CATCH",
                "  RETURN \"c\"+STR$(ERR)",
                "ENDFUNC",
            }),
            (Rows{"250 0 250c5"}));
}

// A TRY run again by a GOTO back over it, while its own frame is the active
// one, keeps the outer TRY behind it: an error in its CATCH part goes there.
TEST(FlowPrograms, TryRunAgainKeepsTheOuterTryForItsCatchPart) {
  EXPECT_EQ(OutputOf({
                "@outer",
                "PRINT \"end\"",
                "END",
                "PROCEDURE outer",
                "  TRY",
                "    @p",
                "    EXPROC",
                "  CATCH",
                "  PRINT \"outer \";ERR",
                "RETURN",
                "PROCEDURE p",
                "  again:",
                "  TRY",
                "    INC n",
                "    IF n<3 THEN",
                "      GOTO again",
                "    ENDIF",
                "    ERROR 5",
                "  CATCH",
                "  INC m",
                "  PRINT \"c \";ERR;\" \";m",
                "  IF m>5 THEN",
                "    EXPROC",
                "  ENDIF",
                "  ERROR 6",
                "RETURN",
            }),
            (Rows{"c 5 1", "outer 6", "end"}));
}

}  // namespace
