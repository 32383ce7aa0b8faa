// The input, record and file statements as the line checker reads them:
// source line -> normalized text and token code, written out by hand from the
// descriptions of the token code; lines that must stay something else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/interp/support/checker_fixture.h"

namespace checkertest {
namespace {

using Golden = GoldenLine;

// Golden rows and hand-picked lines drive the line checker one source line at a time. Each of the
// three tables goes to RunGoldenLines together with the fixture, so a new row needs no new test
// code. The last two tests call Reset and Check themselves, because they look at outcomes a golden
// row does not hold: a line accepted with no code, and a line refused. SCOPED_TRACE names the line
// at fault in those loops.
class FileCheckerTest : public CheckerTest {};

// In the code column #5 is a numeric constant, s:Name a string constant, and x@0 a variable with
// its type number: no suffix gives 0, % 1, ! 2, & 3, | 4 and $ 5, while the arrays a(, k%( and s$(
// give 6, 7 and 11. Code 1042 appears without a prompt and after a prompt ending in a semicolon,
// but not after one ending in a comma. The format row guards a name that merely begins with FORM.
const Golden kInput[] = {
    {"INPUT x", "INPUT x", "557 1042 551 159 x@0 0"},
    {"INPUT \"Name\";n$", "INPUT \"Name\";n$", "557 s:Name 405 1042 425 n@5 0 550"},
    {"INPUT \"a\",x%,f!", "INPUT \"a\",x%,f!", "557 s:a 405 552 36 x@1 0 551 49 165 f@2 0"},
    {"INPUT #1,a&,b|", "INPUT #1,a&,b|", "#1 1 556 552 161 a@3 0 552 163 b@4 0"},
    {"INPUT a(1,2)", "INPUT a(1,2)", "557 1042 #1 1 #2 1 551 386 a@6 2"},
    {"INPUT s$(3),k%(1,1)", "INPUT s$(3),k%(1,1)", "557 1042 #3 1 428 s@11 550 #1 1 #1 1 552 390 k@7 2"},
    {"LINE INPUT a$", "LINE INPUT a$", "557 425 a@5 0 996"},
    {"LINE a$", "LINE INPUT a$", "557 425 a@5 0 996"},
    {"LINE INPUT #2,a$,b$", "LINE INPUT #2,a$,b$", "#2 1 556 425 a@5 0 996 425 b@5 0 996"},
    {"LINE INPUT \"p\";a$", "LINE INPUT \"p\";a$", "557 557 s:p 405 1042 425 a@5 0 996"},
    {"FORM INPUT 10 AS a$", "FORM INPUT 10 AS a$", "#10 1 425 a@5 0 998"},
    {"FORM INPUT n, a$", "FORM INPUT n, a$", "158 n@0 0 1 425 a@5 0 997"},
    {"format = 1", "format = 1", "#1 159 format@0 0"},
};

// Several rows differ in one detail on purpose. FLUSH 3 gains its # in the text and then has the
// code of FLUSH #3. LOCK and UNLOCK share 700 and differ only in L:12 against L:13. STORE without
// a count has 605 where the count would stand. The empty argument in RECALL #1,a$(),,100,n% is
// dropped from the text, so its code matches the plain form up to the type of the last variable.
const Golden kRecords[] = {
    {"FIELD #1,4 AS a$,6 AS b$", "FIELD #1,4 AS a$,6 AS b$", "#1 1 916 #4 1 425 a@5 0 918 #6 1 425 b@5 0 918"},
    {"FIELD #1,8 AT(a)", "FIELD #1,8 AT(a)", "#1 1 916 #8 1 158 a@0 0 1 917"},
    {"GET #1", "GET #1", "#1 1 1002 1000"},
    {"PUT #1,r", "PUT #1,r", "#1 1 1002 158 r@0 0 1 919 1001"},
    {"RECORD #2,5", "RECORD #2,5", "#2 1 1002 #5 1 919"},
    {"SEEK #1,100", "SEEK #1,100", "#1 1 556 #100 1 558"},
    {"RELSEEK #1;p", "RELSEEK #1;p", "#1 1 556 158 p@0 0 1 565"},
    {"BPUT #1,a,10", "BPUT #1,a,10", "#1 1 556 158 a@0 0 1 #10 1 591"},
    {"BGET #1,a,n", "BGET #1,a,n", "#1 1 556 158 a@0 0 1 158 n@0 0 1 590"},
    {"BSAVE \"f\",a,10", "BSAVE \"f\",a,10", "s:f 158 a@0 0 1 #10 1 592"},
    {"BLOAD \"f\",a", "BLOAD \"f\",a", "s:f 158 a@0 0 1 593"},
    {"FLUSH #3", "FLUSH #3", "#3 1 L:0 700"},
    {"FLUSH 3", "FLUSH #3", "#3 1 L:0 700"},
    {"LOCK #1,0,10", "LOCK #1,0,10", "#1 1 #0 1 #10 1 L:12 700"},
    {"UNLOCK #1,0,10", "UNLOCK #1,0,10", "#1 1 #0 1 #10 1 L:13 700"},
    {"STORE #1,a$()", "STORE #1,a$()", "#1 1 556 467 a@11 605 929"},
    {"STORE #1,a$(),10", "STORE #1,a$(),10", "#1 1 556 467 a@11 #10 1 929"},
    {"RECALL #1,a$(),100,n", "RECALL #1,a$(),100,n", "#1 1 556 467 a@11 #100 1 930 2 159 n@0 0"},
    {"RECALL #1,a$(),,100,n%", "RECALL #1,a$(),100,n%", "#1 1 556 467 a@11 #100 1 930 36 n@1 0"},
};

// An unquoted name is quoted in the text and coded as a string constant, with a space shown as an
// underscore: my prog becomes s:my_prog. A name ending in $ stays a string variable. KILL EVENT is
// a statement of its own, yet KILL EVENT.TXT names a file, so the whole word must be read before
// choosing. FILES *.* out.txt gets the missing TO written in.
const Golden kFileNames[] = {
    {"SAVE my prog", "SAVE \"my prog\"", "s:my_prog 965"},
    {"SAVE a$", "SAVE a$", "425 a@5 0 965"},
    {"PSAVE p", "PSAVE \"p\"", "s:p 966"},
    {"CHDIR \\sub", "CHDIR \"\\sub\"", "s:\\sub 574"},
    {"MKDIR \"x\"", "MKDIR \"x\"", "s:x 576"},
    {"RMDIR x", "RMDIR \"x\"", "s:x 575"},
    {"LIST l.lst", "LIST \"l.lst\"", "s:l.lst 1039"},
    {"LLIST x", "LLIST \"x\"", "s:x 1040"},
    {"CHAIN \"x\"", "CHAIN \"x\"", "s:x 967"},
    {"EDIR d", "EDIR \"d\"", "s:d 675"},
    {"EPARSAVE f", "EPARSAVE \"f\"", "s:f 677"},
    {"EPARLOAD f", "EPARLOAD \"f\"", "s:f 678"},
    {"KILL x.txt", "KILL \"x.txt\"", "s:x.txt 577"},
    {"KILL EVENT.TXT", "KILL \"EVENT.TXT\"", "s:EVENT.TXT 577"},
    {"KILL EVENT", "KILL EVENT", "931"},
    {"KILLEVENT", "KILL EVENT", "931"},
    {"KILL _EVENT", "KILL _EVENT", "931"},
    {"LOAD prog.zel", "LOAD \"prog.zel\"", "s:prog.zel 964"},
    {"LOADFONT f.fnt", "LOADFONT \"f.fnt\"", "s:f.fnt 614"},
    {"LOADF x", "LOADFONT \"x\"", "s:x 614"},
    {"RUN", "RUN", "1015"},
    {"RUN other", "RUN \"other\"", "s:other 967"},
    {"NAME \"a\" AS \"b\"", "NAME \"a\" AS \"b\"", "s:a s:b 1014"},
    {"RENAME a$ AS b$", "RENAME a$ AS b$", "425 a@5 0 425 b@5 0 1014"},
    {"DIR", "DIR", "404 0 557 654"},
    {"DIR *.ZEL", "DIR \"*.ZEL\"", "s:*.ZEL 557 654"},
    {"FILES m$", "FILES m$", "425 m@5 0 557 653"},
    {"DIR \"*.ZEL\" TO \"list.txt\"", "DIR \"*.ZEL\" TO \"list.txt\"",
     "s:*.ZEL 16 79 16 87 s:list.txt 601 555 654 16 87 553"},
    {"FILES *.* out.txt", "FILES \"*.*\" TO \"out.txt\"", "s:*.* 16 79 16 87 s:out.txt 601 555 653 16 87 553"},
    {"FILES TO x", "FILES TO \"x\"", "404 0 16 79 16 87 s:x 601 555 653 16 87 553"},
    {"FILESELECT \"*.*\",\"\",f$", "FILESELECT \"*.*\",\"\",f$", "s:*.* 404 0 425 f@5 0 652"},
    {"FILESELECT #\"Load\",\"*.ZEL\",\"a.zel\",f$", "FILESELECT #\"Load\",\"*.ZEL\",\"a.zel\",f$",
     "s:Load s:*.ZEL s:a.zel 425 f@5 0 1038"},
    {"CHDRIVE \"C\"", "CHDRIVE \"C\"", "s:C 441 949"},
    {"CHDRIVE 3", "CHDRIVE 3", "#3 1 949"},
    // Names that begin like file-name commands stay assignments.
    {"ch = 1", "ch = 1", "#1 159 ch@0 0"},
    {"listing = 5", "listing = 5", "#5 159 listing@0 0"},
    {"saved += 2", "saved += 2", "#2 174 saved@0 0"},
};

TEST_F(FileCheckerTest, InputStatements) { RunGoldenLines(*this, kInput); }
TEST_F(FileCheckerTest, RecordBlockAndChannelStatements) { RunGoldenLines(*this, kRecords); }
TEST_F(FileCheckerTest, FileNameCommandsAndListings) { RunGoldenLines(*this, kFileNames); }

// Graphics LINE, GET and PUT come with the drawing statements: kept as text
// for now, with no code.
TEST_F(FileCheckerTest, GraphicsFormsAreKeptAsText) {
  // None of these has a # channel or a string variable directly after the keyword, which sets them
  // apart from GET #1, PUT #1,r and LINE a$ in the tables above.
  for (const char* line : {"LINE 1,2,3,4", "GET 1,2,a$", "PUT 10,10,a$"}) {
    SCOPED_TRACE(line);
    Reset();
    auto o = Check(line);
    // A refused line ends the whole test here, since its text and code would mean nothing.
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.text, line);
    EXPECT_TRUE(o.code.empty());
  }
}

TEST_F(FileCheckerTest, RejectedLines) {
  zel::store::CheckerOptions strict;
  // Without this, a line kept merely as text could count as accepted and hide a missing refusal.
  strict.acceptUnbuiltStatements = false;
  // Each line breaks one rule: a constant or expression where a variable must stand, a numeric
  // variable where a string is needed, a missing argument, or text left over after a complete
  // statement.
  for (const char* line : {"INPUT 5", "INPUT x+1", "INPUT \"p\";", "LINE INPUT a$ b", "FORM INPUT 3 AS x",
                           "FIELD #1", "FIELD #1,4 AS a", "RECORD #1", "NAME \"a\" \"b\"", "SEEK #1",
                           "BLOAD \"f\"", "STORE #1,a()", "RECALL #1,a$(),3", "FILESELECT \"a\",\"b\"",
                           "SAVE \"a\" b"}) {
    SCOPED_TRACE(line);
    Reset();
    EXPECT_FALSE(Check(line, strict).ok);
  }
}

}  // namespace
}  // namespace checkertest
