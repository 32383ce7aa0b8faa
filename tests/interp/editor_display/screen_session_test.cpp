// Whole editor sessions on the fake PC: a small program is typed and edited
// and the text screen (menu bar, text rows with indentation and a fold, the
// status line) is compared with an expected dump.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "interp/interp.h"
#include "tests/interp/support/fake_pc.h"

namespace {

constexpr uint16_t kEnter = 0x1C0D, kUp = 0x4800, kDown = 0x5000, kLeft = 0x4B00, kHome = 0x4700,
                   kEnd = 0x4F00, kCtrlHome = 0x7700, kCtrlZ = 0x2C1A, kCtrlV = 0x2F16, kCtrlY = 0x1519;

std::deque<uint16_t> Typed(const std::string& text) {
  std::deque<uint16_t> keys;
  for (char c : text) keys.push_back(c == '\r' ? kEnter : static_cast<uint16_t>(0x1E00 | static_cast<uint8_t>(c)));
  return keys;
}

struct Line {
  const char* text;
  uint8_t kind;
  bool header;
};

class ScreenSession : public ::testing::Test {
 protected:
  ScreenSession() : m(zeltest::TestConfig()), fake(m) {}

  void Keys(std::initializer_list<std::deque<uint16_t>> parts) {
    for (const auto& p : parts) fake.keys.insert(fake.keys.end(), p.begin(), p.end());
  }

  // The lines reach the store as the first key arrives (the editor is up by
  // then); the blocks of the numbers in folds are folded.
  void Preload(std::vector<Line> lines, std::vector<unsigned> folds = {}) {
    fake.onKey = [this, lines, folds, done = false](uint16_t) mutable {
      if (done) return;
      done = true;
      for (const Line& l : lines) {
        zel::store::StoredLine s;
        s.text.assign(l.text, l.text + std::char_traits<char>::length(l.text));
        s.kind = l.kind;
        s.blockHeader = l.header;
        z->store.LocateLine(z->store.LineCount());
        z->store.InsertLine(s);
      }
      for (unsigned b : folds) z->store.SetFolded(b, true);
    };
  }

  void Run() {
    z = std::make_unique<zel::Interp>(m);
    EXPECT_THROW(z->life.StartUp(), pc::SessionEnd);
  }

  // A screen row as text, trailing blanks cut; B3h reads '|', the arrows 'v' '^'.
  std::string Row(int row, int from = 0, int to = 79) {
    std::string s;
    for (int c = from; c <= to; ++c) {
      auto ch = static_cast<char>(z->text.Cell(c, row) & 0xFF);
      if (ch == '\xB3') ch = '|';
      if (ch == '\x19') ch = 'v';
      if (ch == '\x18') ch = '^';
      s += ch;
    }
    return s.erase(s.find_last_not_of(' ') + 1);
  }
  uint8_t Attr(int col, int row) { return static_cast<uint8_t>(z->text.Cell(col, row) >> 8); }
  std::string Stored(uint16_t n) {
    z->store.LocateLine(n);
    return z->store.ExpandLineText();
  }

  // The text rows 1.. and the status line (without the clock in the menu bar).
  void ExpectScreen(const std::string& menu, const std::vector<std::string>& text, const std::string& status) {
    EXPECT_EQ(Row(0, 0, 68), menu);
    EXPECT_EQ(Row(0, 77, 79), " v^");
    for (size_t i = 0; i < 23; ++i) {
      EXPECT_EQ(Row(static_cast<int>(i) + 1), i < text.size() ? text[i] : "") << "text row " << i;
    }
    EXPECT_EQ(Row(24), status);
  }

  pc::Machine m;
  zeltest::FakePc fake;
  std::unique_ptr<zel::Interp> z;
};

// The status line: the head (line, column, name) and the block size " 1" at column 78.
std::string Status(const std::string& head) { return head + std::string(79 - head.size(), ' ') + "1"; }

constexpr const char* kInsertBar = "| File |Search| Block|Direct| PgUp | PgDn | Undo |Insert| View | Run";
constexpr const char* kOverwriteBar = "| File |Search| Block|Direct| PgUp | PgDn | Undo |Overwr| View | Run";

const std::vector<Line> kProgram = {
    {"x = 1", 1, false},        {"IF x THEN", 2, false}, {"PRINT x", 1, false},   {"ENDIF", 3, false},
    {"PROCEDURE a", 2, true},   {"PRINT 2", 1, false},   {"ENDPROC", 3, false},   {"PROCEDURE b", 2, true},
    {"PRINT 3", 1, false},      {"ENDPROC", 3, false},
};

// Indentation follows the structure, the folded procedure shows as its header
// with "> ", the cursor steps over it, and an edit stays indented.
TEST_F(ScreenSession, IndentationFoldAndStatusLine) {
  Preload(kProgram, {1});
  Keys({{kCtrlZ, kCtrlHome, kDown, kDown, kEnd}, Typed("+x"), {kDown, kDown, kDown}});
  Run();
  ASSERT_EQ(z->store.LineCount(), 10);
  EXPECT_EQ(Stored(2), "  PRINT x+x");
  EXPECT_EQ(z->editor.currentLine, 7);  // Down from line 4 skipped the folded body
  EXPECT_EQ(z->editor.editColumn, 11);  // the column stays across lines
  ExpectScreen(kInsertBar,
               {"x = 1", "IF x THEN", "  PRINT x+x", "ENDIF", "> PROCEDURE a", "PROCEDURE b", "  PRINT 3",
                "ENDPROC"},
               Status("    7  11 NONAME.ZEL"));
  EXPECT_EQ(Attr(2, 0), 0x1E);   // the hot letter of File
  EXPECT_EQ(Attr(0, 3), 0x0E);   // program text
  EXPECT_EQ(Attr(10, 24), 0x17);  // status line
}

// Ctrl-V switches the menu field; deleting the line before a fold opens it.
TEST_F(ScreenSession, OverwriteFieldAndDeletingBeforeAFoldOpensIt) {
  Preload(kProgram, {1});
  Keys({{kCtrlZ, kCtrlHome, kDown, kDown, kDown, kCtrlY, kCtrlV}});
  Run();
  ASSERT_EQ(z->store.LineCount(), 9);
  EXPECT_FALSE(z->store.Entry(1).Folded());
  EXPECT_EQ(z->editor.lineClipboard, "ENDIF");
  // Without its ENDIF the IF's body runs on: the procedure is block 1 still and
  // keeps its own indentation.
  ExpectScreen(kOverwriteBar,
               {"x = 1", "IF x THEN", "  PRINT x", "PROCEDURE a", "  PRINT 2", "ENDPROC", "PROCEDURE b", "  PRINT 3",
                "ENDPROC"},
               Status("    3   0 NONAME.ZEL"));
}

// Deleting a folded procedure's header: its body joins the block before and
// shows; the folded procedure after it stays folded.
TEST_F(ScreenSession, DeletingAFoldedHeaderShowsItsBody) {
  Preload({{"PRINT 1", 1, false},
           {"PROCEDURE a", 2, true},
           {"PRINT 2", 1, false},
           {"ENDPROC", 3, false},
           {"PROCEDURE b", 2, true},
           {"ENDPROC", 3, false}},
          {1, 2});
  fake.keys = {kCtrlZ, kCtrlHome, kDown, kCtrlY};
  Run();
  ASSERT_EQ(z->store.LineCount(), 5);
  ASSERT_EQ(z->store.LastBlockIndex(), 1u);
  EXPECT_TRUE(z->store.Entry(1).Folded());
  ExpectScreen(kInsertBar, {"PRINT 1", "PRINT 2", "ENDPROC", "> PROCEDURE b"}, Status("    1   0 NONAME.ZEL"));
}

// Typing a 100-character line scrolls the cursor row only; Home brings it back.
TEST_F(ScreenSession, HorizontalScrollWhileTyping) {
  std::string longLine = "PRINT \"";
  while (longLine.size() < 99) longLine += static_cast<char>('a' + longLine.size() % 26);
  longLine += '"';
  Keys({Typed("x = 1\r"), Typed(longLine)});
  Run();
  zel::editor::Editor& ed = z->editor;
  EXPECT_EQ(ed.editColumn, 100);
  // Every fifth column past the edge moves the view on by five: 100 - 80 + 5.
  EXPECT_EQ(ed.scrollColumn, 25);
  EXPECT_EQ(Row(2), longLine.substr(25));
  EXPECT_EQ(Row(1), "x = 1");
  EXPECT_EQ(Row(24, 0, 9), "    1 100");

  Keys({Typed("x = 1\r"), Typed(longLine), {kLeft, kLeft, kLeft, kLeft, kLeft, kLeft, kLeft, kLeft, kLeft, kLeft}});
  Run();
  EXPECT_EQ(z->editor.scrollColumn, 25);  // column 90 stays in view
  Keys({Typed("x = 1\r"), Typed(longLine), {kHome}});
  Run();
  EXPECT_EQ(z->editor.scrollColumn, 0);
  EXPECT_EQ(Row(2), longLine.substr(0, 80));
}

// Enter never splits a line: after the text it opens a line below, at column 0
// one above; an empty line at the end is taken back by Backspace.
TEST_F(ScreenSession, EnterOpensLinesAndBackspaceTakesThemBack) {
  Keys({Typed("PRINT 1\rPRINT 2\r"), {kUp, kEnd, kEnter}, Typed("PRINT 3"), {kHome, kEnter}});
  Run();
  ASSERT_EQ(z->store.LineCount(), 4);
  EXPECT_EQ(Stored(0), "PRINT 1");
  EXPECT_EQ(Stored(1), "PRINT 2");
  EXPECT_EQ(Stored(2), "");
  EXPECT_EQ(Stored(3), "PRINT 3");
  EXPECT_EQ(z->editor.currentLine, 2);
  ExpectScreen(kInsertBar, {"PRINT 1", "PRINT 2", "", "PRINT 3"},
               Status("    2   0 NONAME.ZEL"));

  Keys({Typed("PRINT 1\rPRINT 2\r"), {kUp, kHome, kEnter, 0x0E08}});
  Run();
  ASSERT_EQ(z->store.LineCount(), 2);
  EXPECT_EQ(z->editor.currentLine, 0);
  EXPECT_EQ(z->editor.editColumn, 7);  // the end of the line above
  ExpectScreen(kInsertBar, {"PRINT 1", "PRINT 2"}, Status("    0   7 NONAME.ZEL"));
}

// A line the checker rejects stays in the buffer, on its row, with the message.
TEST_F(ScreenSession, ARejectedLineStaysWithSyntaxError) {
  Keys({Typed("PRINT 1\rPRINT 1+\r")});
  Run();
  ASSERT_EQ(z->store.LineCount(), 1);
  EXPECT_EQ(z->editor.currentLine, 1);
  EXPECT_EQ(z->editor.editBuffer.substr(0, 8), "PRINT 1+");
  EXPECT_TRUE(z->editor.lineChanged);
  EXPECT_EQ(Row(2), "PRINT 1+");
  EXPECT_EQ(Row(24, 10, 21), "Syntax Error");
  EXPECT_GE(fake.beeps, 1);
}

// The same with an assignment, which the checker rejects already: the cursor
// goes to the furthest position the checker reached.
TEST_F(ScreenSession, ARejectedAssignmentStaysWithSyntaxError) {
  Keys({Typed("a = 1\ra = (\r")});
  Run();
  ASSERT_EQ(z->store.LineCount(), 1);
  EXPECT_EQ(z->editor.currentLine, 1);
  EXPECT_EQ(z->editor.editBuffer.substr(0, 5), "a = (");
  EXPECT_EQ(z->editor.editColumn, 5);
  EXPECT_TRUE(z->editor.lineChanged);
  EXPECT_EQ(Row(1, 0, 4), "a = 1");
  EXPECT_EQ(Row(2, 0, 4), "a = (");
  EXPECT_EQ(Row(24, 10, 21), "Syntax Error");
}

}  // namespace
