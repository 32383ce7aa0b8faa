// Whole programs run from a listing ("zelbasic +prog.lst") that use the text
// cursor, PRINT AT, the text window, boxes, TGET/TPUT, TCOLOR and TTEXT; their
// output is read from the screen dump while the "Program end" alert waits
// (rows 10-15, centred), so the programs write to rows 0-9 only. OPEN with
// each short-form mode spelling is read back from the files it writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/interp/support/listing_run.h"

namespace {

// The 25 screen rows (trailing blanks dropped) and drive C: of a run.
using ProgramRun = zeltest::ScreenRun;
using zeltest::ReadFile;
using zeltest::RunOnScreen;

// The program ran to its end: the alert says so.
void ExpectProgramEnd(const ProgramRun& run) {
  EXPECT_EQ(run.result.status, 124) << run.result.err;
  EXPECT_EQ(run.rows[11], "                               ║ Program end  ║") << run.result.screen;
}

void ExpectRows(const ProgramRun& run, const std::vector<std::string>& rows) {
  ExpectProgramEnd(run);
  ASSERT_LE(rows.size(), 10u);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(run.rows[i], i < rows.size() ? rows[i] : "") << "row " << i;
}

TEST(TextCursor, PrintAtLocateHtabVtabAndTheirFunctions) {
  ExpectRows(RunOnScreen({
                 "PRINT AT(5,2);\"at\"",
                 "PRINT ATYX(3,10);\"yx\"",
                 "LOCATE 20,4",
                 "PRINT \"loc\";",
                 "PRINT CRSCOL;CRSLIN",  // after "loc" at columns 20-22: column 23, row 4
                 "HTAB 3",
                 "VTAB 6",
                 "PRINT \"hv\"",
                 "LOCAYX 7,2",
                 "PRINT \"yx\";ATXY(6,7);\"xy\"",
                 "PRINT AT(70,8);\"end\"",
             }),
             {"", "    at", "         yx", "                   loc234", "", "  hv", " yx  xy",
              std::string(69, ' ') + "end"});
}

TEST(TextCursor, CountsFromTheWindowAndClampsToIt) {
  // A window from column 11 to 30 and rows 2 to 4: HTAB 1 is column 11 and
  // CRSCOL 1 there; HTAB 0 and values beyond the window go to its last column
  // or row.
  ExpectRows(RunOnScreen({
                 "TCLIP 11,2 TO 30,4",
                 "HTAB 1",
                 "PRINT \"a\";CRSCOL;",
                 "HTAB 0",
                 "PRINT \"z\";",
                 "VTAB 99",
                 "HTAB 2",
                 "PRINT CRSLIN;",
                 "HTAB -5",
                 "PRINT \"w\";",
                 "TCLIP OFF",
             }),
             {"", "          a2" + std::string(17, ' ') + "z", "", "           3" + std::string(17, ' ') + "w"});
}

TEST(TextWindow, TclipWrapsScrollsInsideAndResets) {
  ExpectRows(RunOnScreen({
                 "PRINT AT(1,7);\"outside\"",
                 "TCLIP 11,7 TO 20,9",
                 "PRINT \"abcdefghijKLM\"",  // ten columns wide: wraps after j
                 "PRINT \"x\"",              // the new line on the last row scrolls the window
                 "PRINT \"y\";",
                 "TCLIP OFF",
                 "PRINT AT(1,1);\"whole\"",
                 "TCLIP 3,2,4,2",  // x,y,w,h: columns 3-6, rows 2-3
                 "PRINT \"123456\";",
                 "TCLIP 10,4 TO 10,5",  // one column wide: the full width
                 "PRINT \"full\";",
                 "TCLIP OFF",
             }),
             {"whole", "  1234", "  56", "full", "", "", "outside   KLM", "          x", "          y"});
}

TEST(TextWindow, WrapOffDropsAndScrollOffOverwrites) {
  ExpectRows(RunOnScreen({
                 "TCLIP 1,1 TO 8,4",
                 "WRAP OFF",
                 "PRINT \"abcdefghijkl\"",  // cut at the right edge until the CR
                 "WRAP ON",
                 "PRINT \"123456789\"",  // wraps
                 "SCROLL OFF",
                 "PRINT \"one\"",  // on the last row: the line is overwritten
                 "PRINT \"tw\";",
                 "SCROLL ON",
                 "TCLIP OFF",
             }),
             {"abcdefgh", "12345678", "9", "twe"});
}

TEST(TextBoxes, SingleDoubleAndBlankFramesFilledOrNot) {
  ExpectRows(RunOnScreen({
                 "PRINT AT(1,2);\"##########\"",
                 "PRINT AT(1,5);\"@@@@@\"",
                 "TPBOX 1,1,4,3,1",
                 "TBOX 8,3,6,1,2",  // corners in either order
                 "TBOX 1,5,3,5,0",  // style 0: blanks
             }),
             {"┌──┐ ╔═╗", "│  │#║#║##", "└──┘ ╚═╝", "", "   @@"});
}

TEST(TextBlocks, TgetTputAndTcolor) {
  ExpectRows(RunOnScreen({
                 "PRINT AT(1,1);\"ab\"",
                 "PRINT AT(1,2);\"cd\"",
                 "TGET 1,1,2,2,a$",
                 "TPUT 5,4,a$",
                 "TPUT 1,4,\"plain text\"",  // no block marker: nothing happens
                 "TCOLOR &H1E",
                 "PRINT AT(1,7);\"c\";",
                 "TCOLOR 7",
                 // The attribute of cell (1,7), and the block's first byte (its width).
                 "PRINT AT(1,8);PEEK(&HB8000000+6*160+1);ASC(a$)",
                 "TGET 2,2,1,1,b$",  // reversed corners: the size, copied from (2,2)
                 "TPUT 8,4,b$",
             }),
             {"ab", "cd", "", "    ab d", "    cd", "", "c", "302"});
}

TEST(TextBlocks, TtextWritesTheMonochromeScreen) {
  // With a monochrome adapter the second screen at B000h is the one shown.
  ProgramRun run = RunOnScreen({
                           "PRINT \"p\"",
                           "TTEXT 1,3,\"Hi\"",
                           "TTEXT &H7003,79,5.25",  // a number goes through STR$; cut at column 80
                           "TTEXT 26,1,\"no\"",     // outside the screen: nothing
                           "TTEXT 2,81,\"no\"",
                           "PRINT PEEK(&HB0000005);PEEK(&HB0000000+2*160+2*78+1)",
                       },
                       {"--adapter=mda"});
  ExpectRows(run, {"p Hi", "7112", std::string(78, ' ') + "5."});
}

TEST(NumberText, DefnumStrAndAsc) {
  ExpectRows(RunOnScreen({
                 "PRINT STR$(1/3);\"|\";STR$(-2.5,8,2);\"|\";STR$(1234,3);\"|\";STR$(5,4)",
                 "DEFNUM 5",
                 "PRINT 1/3;\"|\";STR$(2/3)",
                 "DEFNUM 1",  // at least 3 digits
                 "PRINT 1/3",
                 "DEFNUM 15",
                 "PRINT ASC(\"A\");\"|\";ASC(\"\")",
             }),
             {"0.333333333333333|   -2.50|234|   5", "0.33333|0.66667", "0.333", "65|0"});
}

TEST(OpenShortForm, QuotedAndBareModesInEitherCase) {
  struct Mode {
    const char* spelling;  // as written in the OPEN line
    const char* file;
  } modes[] = {
      {"o", "B1.TXT"},       {"O", "B2.TXT"},    {"\"O\"", "Q1.TXT"}, {"\"o\"", "Q2.TXT"},
      {"\"OUTPUT\"", "Q3.TXT"}, {"m$", "Q4.TXT"}, {"\"A\"", "Q5.TXT"}, {"\"a\"", "Q6.TXT"},
  };
  std::vector<std::string> lines = {"m$=\"out\""};
  int n = 1;
  for (const Mode& m : modes) {
    const std::string ch = std::to_string(n++);
    lines.push_back(std::string("OPEN ") + m.spelling + ",#" + ch + ",\"" + m.file + "\"");
    lines.push_back("PRINT #" + ch + ",\"ok" + ch + "\";");
    lines.push_back("CLOSE #" + ch);
  }
  // Appending a second time adds to the file.
  lines.push_back("OPEN \"a\",#1,\"Q6.TXT\"");
  lines.push_back("PRINT #1,\"+\";");
  lines.push_back("CLOSE #1");
  ProgramRun run = RunOnScreen(lines);
  ExpectProgramEnd(run);
  n = 1;
  for (const Mode& m : modes) {
    std::string expected = "ok" + std::to_string(n++);
    if (std::string(m.file) == "Q6.TXT") expected += "+";
    EXPECT_EQ(ReadFile(run.dir + "/" + m.file), expected) << m.spelling;
  }
}

TEST(OpenShortForm, AnUnknownQuotedModeRaises23) {
  ProgramRun run = RunOnScreen({"OPEN \"X\",#1,\"X.TXT\""});
  EXPECT_EQ(run.result.status, 124) << run.result.err;
  EXPECT_NE(run.result.screen.find("Open mode illegal"), std::string::npos) << run.result.screen;
}

}  // namespace

namespace {

TEST(PrintUsing, NumericAndStringFields) {
  ExpectRows(RunOnScreen({
                 "PRINT USING \"##.##|###|**##|$###|$##\";3.14159;1234;5;12;123",
                 "PRINT USING \"#,###|#,###|+##|##-|_###\";1234;12;5;5;5",
                 "PRINT USING \"#.##^^^^|##.##^^^^\";12345;12345",  // steps of 1 and of 2
                 "PRINT USING \"Total: \\  \\ end|!|&\";\"abcdef\";\"xyz\";\"q\"",
                 "PRINT USING \"abc\";1;2",
                 "PRINT USING \"[##.#-]\";-2.25;",
                 "PRINT \"<\"",
                 // A carry past the first digit, the short and the long exponent,
                 // a negative one; "\\" takes two characters.
                 "PRINT USING \"#.##^^^^|#.#^^^|#^^^^^^^|#.##^^^^|\\\\|\";9.996;12345;5;0.00123;\"abc\"",
                 "MODE 0",
                 "PRINT USING \"#,##|#.###\";1.5;1234",
                 "MODE 2",
                 "PRINT USING \"#.##\";1.5",
             }),
             {" 3.14|234|***5| $12|123", "1,234|   12|+ 5| 5 |# 5", "1.23E+04| 1.23E+04", "Total: abcd end|x|q",
              "abc?1?2", "[-2.3-]<", "1.00E+01|1.2E+4|5E+00000|1.23E-03|ab|", "1,50|1.234", "1.50"});
}

}  // namespace
