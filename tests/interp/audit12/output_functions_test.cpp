// Whole programs on the output columns and the text cursor: POS, LPOS and
// _FILE, the screen column that CLS sets back after a channel statement left
// its channel current, the column of a channel reopened on a device, and the
// cursor that TBOX leaves behind its box. Output
// is read from the screen dump while the "Program end" alert waits (rows
// 10-15), so the programs write to rows 0-9 only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/interp/support/listing_run.h"

namespace {

using ProgramRun = zeltest::ScreenRun;

// The 25 screen rows with their trailing blanks dropped.
ProgramRun RunProgram(const std::vector<std::string>& lines) {
  ProgramRun run = zeltest::RunOnScreen(lines);
  for (std::string& l : run.rows) {
    while (!l.empty() && l.back() == ' ') l.pop_back();
  }
  return run;
}

void ExpectRows(const ProgramRun& run, const std::vector<std::string>& rows) {
  EXPECT_EQ(run.result.status, 124) << run.result.err;
  EXPECT_EQ(run.rows[11], "                               ║ Program end  ║") << run.result.screen;
  ASSERT_LE(rows.size(), 10u);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(run.rows[i], i < rows.size() ? rows[i] : "") << "row " << i;
}

std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// POS is the screen's column (columns count from 0) whatever channel had
// output in between; _FILE gives the DOS handle of a file channel, the
// device code of a device and 0 for a closed channel or one beyond 99.
TEST(ChannelFunctions, PosLposAndFile) {
  ExpectRows(RunProgram({
                 "PRINT \"abc\";POS(0)",
                 "OPEN \"o\",#5,\"z.txt\"",
                 "PRINT \"abcde\";",
                 "PRINT #5,\"0123456789\";",
                 "PRINT \"|\";POS(0);\"|\";LPOS(0)",
                 "OPEN \"o\",#6,\"vid:\"",
                 "PRINT _FILE(6);\"|\";_FILE(7);\"|\";_FILE(200);\"|\";_FILE(5)>4",
                 "CLOSE",
                 "PRINT _FILE(5);\"|\";_FILE(6)",
             }),
             {"abc3", "abcde|6|0", "-2|0|0|-1", "0|0"});
}

// CLS sets the screen's column back to 0; the file channel that the last
// PRINT # left current keeps its own column.
TEST(ChannelColumns, ClsResetsTheScreenColumnNotTheChannels) {
  ProgramRun run = RunProgram({
      "OPEN \"o\",#1,\"a.txt\"",
      "PRINT \"abc\";",
      "PRINT #1,\"qrst\";",
      "CLS",
      "PRINT TAB(2);\"y\"",  // column 0 after CLS: no new line first
      "PRINT #1,TAB(6);\"x\"",
      "CLOSE #1",
  });
  ExpectRows(run, {"  y"});
  EXPECT_EQ(zeltest::ReadFile(run.dir + "/A.TXT"), "qrst  x\r\n");
}

// A channel opened on a device starts in column 0 even when the same channel
// number had output on a file before: TAB(3) needs no new line.
TEST(ChannelColumns, ADeviceChannelStartsInColumnZero) {
  ExpectRows(RunProgram({
                 "OPEN \"o\",#1,\"f.txt\"",
                 "PRINT #1,\"abcdef\";",
                 "CLOSE #1",
                 "OPEN \"o\",#1,\"con:\"",
                 "PRINT #1,TAB(3);\"x\"",
                 "CLOSE #1",
                 "PRINT \"end\"",
             }),
             {"   x", "end"});
}

// TBOX writes its box as output from the top-left corner, so the text cursor
// ends behind the bottom-right corner; a box ending in the last column leaves
// the cursor at the right edge, and the next character goes to the next row.
TEST(TextBoxes, TheCursorEndsBehindTheBox) {
  ExpectRows(RunProgram({
                 "PRINT AT(1,9);\"before\";",
                 "TBOX 1,1,5,3,1",
                 "PRINT \"x\";",
                 "TPBOX 10,5,80,7,2",
                 "PRINT \"y\";",
             }),
             {"┌───┐", "│   │", "└───┘x", "", "         ╔" + Repeat("═", 69) + "╗",
              "         ║" + std::string(69, ' ') + "║", "         ╚" + Repeat("═", 69) + "╝", "y",
              "before"});
}

}  // namespace
