// The editor on the machine: typed lines reach the store, the screen shows the
// menu bar, the text and the status line in the editor colours, and an error
// while storing a line lands at the ErrorTrap with the line kept.
#include <gtest/gtest.h>

#include <memory>

#include "interp/interp.h"
#include "tests/interp/support/fake_pc.h"

namespace {

std::deque<uint16_t> Typed(const std::string& text) {
  std::deque<uint16_t> keys;
  for (char c : text) keys.push_back(c == '\r' ? 0x1C0D : static_cast<uint16_t>(0x1E00 | static_cast<uint8_t>(c)));
  return keys;
}

class EditorSession : public ::testing::Test {
 protected:
  EditorSession() : m(zeltest::TestConfig()), fake(m) {}

  // Runs ZELBASIC until the typed keys are used up.
  void Run() {
    z = std::make_unique<zel::Interp>(m);
    EXPECT_THROW(z->life.StartUp(), pc::SessionEnd);
  }

  std::string Row(int row, int from = 0, int to = 79) {
    std::string s;
    for (int c = from; c <= to; ++c) s += static_cast<char>(z->text.Cell(c, row) & 0xFF);
    return s;
  }
  uint8_t Attr(int col, int row) { return static_cast<uint8_t>(z->text.Cell(col, row) >> 8); }
  std::string StoredLine(uint16_t n) {
    z->store.LocateLine(n);
    return z->store.ExpandLineText();
  }

  pc::Machine m;
  zeltest::FakePc fake;
  std::unique_ptr<zel::Interp> z;
};

TEST_F(EditorSession, TypedLinesAreStoredAndShown) {
  fake.keys = Typed("PRINT 1\r  x = 2   \r");
  fake.keys.push_back(0x4800);  // Up
  Run();
  ASSERT_EQ(z->store.LineCount(), 2);
  EXPECT_EQ(StoredLine(0), "PRINT 1");
  EXPECT_EQ(StoredLine(1), "x = 2");
  EXPECT_TRUE(z->editor.programChanged);

  std::string bar = "| File |Search| Block|Direct| PgUp | PgDn | Undo |Insert| View | Run";
  for (char& c : bar) {
    if (c == '|') c = '\xB3';
  }
  EXPECT_EQ(Row(0, 0, static_cast<int>(bar.size()) - 1), bar);
  EXPECT_EQ(Row(0, 78, 79), "\x19\x18");
  EXPECT_EQ(Row(0, 69, 71), "12:");
  EXPECT_EQ(Attr(0, 0), 0x17);  // menu colour
  EXPECT_EQ(Attr(2, 0), 0x1E);  // the hot letter F
  EXPECT_EQ(Row(1, 0, 7), "PRINT 1 ");
  EXPECT_EQ(Row(2, 0, 5), "x = 2 ");
  EXPECT_EQ(Attr(0, 1), 0x0E);  // program text colour
  EXPECT_EQ(Row(3), std::string(80, ' '));
  // Status line: line number, column, program name, block size in KB.
  EXPECT_EQ(Row(24, 0, 9), "    1   0 ");
  EXPECT_EQ(Row(24, 10, 19), "NONAME.ZEL");
  EXPECT_EQ(Row(24, 78, 79), " 1");
  EXPECT_EQ(Attr(10, 24), 0x17);
}

// Thirty lines scroll the text rows up one at a time; Ctrl-Home and Ctrl-Y
// redraw and close the gap.
TEST_F(EditorSession, TheTextScrollsWithTheCursor) {
  std::string text;
  // Names are shown in lower case (the LN default).
  for (int i = 1; i <= 30; ++i) text += "L" + std::to_string(i) + "\r";
  fake.keys = Typed(text);
  Run();
  ASSERT_EQ(z->store.LineCount(), 30);
  // The append position is on the last text row, the 22 lines before it above.
  EXPECT_EQ(z->editor.topLine, 8);
  for (int row = 1; row <= 22; ++row) EXPECT_EQ(Row(row, 0, 3), "l" + std::to_string(row + 8) + (row + 8 < 10 ? "  " : " ")) << row;
  EXPECT_EQ(Row(23, 0, 3), "    ");

  fake.keys = Typed(text);
  fake.keys.push_back(0x7700);  // Ctrl-Home
  fake.keys.push_back(0x1519);  // Ctrl-Y deletes line 0
  Run();
  EXPECT_EQ(z->editor.topLine, 0);
  EXPECT_EQ(Row(1, 0, 3), "l2  ");
  EXPECT_EQ(Row(22, 0, 3), "l23 ");
  EXPECT_EQ(Row(23, 0, 3), "l24 ");
}

TEST_F(EditorSession, NoMemoryWhileStoringKeepsTheLine) {
  // The second line names a new variable: its name table must grow, and cannot.
  fake.keys = Typed("a = 1\rdef = 2\r");
  fake.keys.push_back(0x1C0D);  // Enter closes the error's alert
  int seen = 0;
  fake.onKey = [&](uint16_t key) {
    if ((key & 0xFF) == '2' && ++seen == 1) fake.allocationsLeft = 0;
  };
  Run();
  EXPECT_EQ(z->editor.pendingError, -8);
  ASSERT_EQ(z->store.LineCount(), 1);
  EXPECT_EQ(StoredLine(0), "a = 1");
  EXPECT_EQ(z->editor.editBuffer, "def = 2");
  EXPECT_TRUE(z->editor.lineChanged);
  EXPECT_EQ(Row(24, 10, 22), "Out of memory");
  EXPECT_EQ(Row(2, 0, 7), "def = 2 ");
}

TEST_F(EditorSession, ErrorTextsForTheStatusLine) {
  using zel::editor::Editor;
  EXPECT_EQ(Editor::ErrorMessageText(-8), "Out of memory");
  EXPECT_EQ(Editor::ErrorMessageText(2), "Overflow");  // the later row for 2 is never found
  EXPECT_EQ(Editor::ErrorMessageText(-15), "Drive illegal");
  EXPECT_EQ(Editor::ErrorMessageText(-128), "Stopped");
  EXPECT_EQ(Editor::ErrorMessageText(-5), "No permission");
  EXPECT_EQ(Editor::ErrorMessageText(-50), "Error #-050");
  EXPECT_EQ(Editor::ErrorMessageText(51), "Error #051");
  EXPECT_EQ(Editor::ErrorMessageText(6), "Error #006");
}

}  // namespace
