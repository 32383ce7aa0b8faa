// The editing keys against a model: random key runs on one line compared with
// an independent model of the edit buffer, and a table of the line commands
// (Enter, line delete and paste, empty lines, paging, the mouse) against the
// program they leave.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "interp/interp.h"
#include "tests/interp/support/fake_pc.h"

namespace {

constexpr uint16_t kEnter = 0x1C0D, kBackspace = 0x0E08, kTab = 0x0F09, kCtrlP = 0x1910, kCtrlO = 0x180F,
                   kCtrlY = 0x1519, kCtrlU = 0x1615, kCtrlN = 0x310E, kCtrlV = 0x2F16, kCtrlZ = 0x2C1A,
                   kLeft = 0x4B00, kRight = 0x4D00, kUp = 0x4800, kDown = 0x5000, kPgUp = 0x4900, kPgDn = 0x5100,
                   kHome = 0x4700, kEnd = 0x4F00, kDel = 0x5300, kIns = 0x5200, kCtrlHome = 0x7700, kF7 = 0x4100,
                   kAltDel = 0xA300, kAltIns = 0xA200, kMouse = 0x0000;

constexpr size_t kMax = 240;

uint16_t Char(char c) { return static_cast<uint16_t>(0x1E00 | static_cast<uint8_t>(c)); }

class EditingKeys : public ::testing::Test {
 protected:
  EditingKeys() : m(zeltest::TestConfig()), fake(m), z(m) {
    z.life.RunTimeStartUp();
    z.text.SetGeometry(0xB800, 80, 25);
  }

  void Load(const std::vector<std::string>& lines) {
    for (const std::string& t : lines) {
      zel::store::StoredLine l;
      l.text.assign(t.begin(), t.end());
      z.store.LocateLine(z.store.LineCount());
      z.store.InsertLine(l);
    }
  }
  void StartAt(uint16_t line, uint16_t column) {
    z.editor.currentLine = line;
    z.store.FetchLine(line);
    z.editor.editColumn = column;
    z.editor.RedrawText();
    z.editor.UpdateScreenAndStatus();
  }
  // One key as the key loop handles it.
  void Press(uint16_t key) {
    if (z.editor.DispatchKey(key)) {
      z.editor.BoundEditBuffer();
      z.editor.UpdateScreenAndStatus();
    }
  }
  std::vector<std::string> Program() {
    std::vector<std::string> out;
    for (uint16_t n = 0; n < z.store.LineCount(); ++n) {
      z.store.LocateLine(n);
      out.push_back(z.store.ExpandLineText());
    }
    return out;
  }

  pc::Machine m;
  zeltest::FakePc fake;
  zel::Interp z;
};

// The line editing rules, written on their own: the buffer with its column.
struct LineModel {
  std::string buf;
  size_t col = 0;
  bool insert = true;
  std::string killed;

  bool Blank() const { return buf.find_first_not_of(' ') == std::string::npos; }
  void Pad() {
    if (buf.size() < col) buf.resize(col, ' ');
  }
  void Right() {
    if (col >= buf.size() && buf.size() < kMax) buf += ' ';
    col = std::min(col + 1, kMax);
  }
  void Apply(uint16_t key) {
    switch (key) {
      case kLeft: if (col > 0) --col; break;
      case kRight: Right(); break;
      case kHome: col = 0; break;
      case kEnd: buf.erase(buf.find_last_not_of(' ') + 1); col = buf.size(); break;
      case kTab:
        if (col < kMax) do Right(); while (col % 8 != 0 && col < kMax);
        break;
      case kDel: if (col < buf.size()) buf.erase(col, 1); break;
      case kBackspace:
        if (col > 0) buf.erase(--col, 1);
        break;
      case kIns:  // overwrite mode only
        if (col < kMax) buf.insert(col, 1, ' '), ++col;
        break;
      case kCtrlP:
        if (col < buf.size() && buf.find_first_not_of(' ', col) != std::string::npos) {
          killed = buf.substr(col);
          buf.resize(col);
        }
        break;
      case kCtrlO:
        if (!killed.empty() && col < kMax) buf.insert(col, killed.substr(0, kMax - buf.size()));
        break;
      case kCtrlV: insert = !insert; break;
      default: {
        auto c = static_cast<char>(key & 0xFF);
        if (col >= kMax) break;
        if (insert || col >= buf.size()) {
          buf.insert(col, 1, c);
        } else {
          buf[col] = c;
        }
        ++col;
      }
    }
    if (buf.size() > kMax) buf.resize(kMax);
    Pad();
  }
};

// Random runs of the in-line keys on the append line of an empty program (so
// Delete and Backspace on a blank line have no line to delete).
TEST_F(EditingKeys, InLineKeysFollowTheModel) {
  std::mt19937 rng(12345);
  const uint16_t keys[] = {kLeft, kRight, kHome, kEnd, kTab, kDel, kBackspace, kIns, kCtrlP, kCtrlO, kCtrlV};
  for (int run = 0; run < 150; ++run) {
    LineModel model;
    z.editor.editBuffer.clear();
    z.editor.editColumn = 0;
    z.editor.killedText.clear();
    z.editor.insertMode = true;
    std::string trail;
    for (int step = 0; step < 80; ++step) {
      uint32_t pick = rng() % 40;
      std::vector<uint16_t> typed;
      if (pick < 11) {
        typed.push_back(keys[pick]);
      } else if (pick < 13) {
        typed.assign(60, Char(static_cast<char>('A' + rng() % 26)));  // a long run reaches 240
      } else {
        typed.push_back(Char(" abcdefgh"[rng() % 9]));
      }
      for (uint16_t k : typed) {
        if (k == kIns && model.insert) continue;  // Ins opens a line in insert mode
        if ((k == kDel || (k == kBackspace && model.col < 2)) && model.Blank()) continue;
        model.Apply(k);
        Press(k);
      }
      trail += std::to_string(typed[0]) + " ";
      ASSERT_EQ(z.editor.editBuffer, model.buf) << "run " << run << " keys " << trail;
      ASSERT_EQ(z.editor.editColumn, model.col) << "run " << run << " keys " << trail;
      ASSERT_EQ(z.editor.killedText, model.killed) << "run " << run;
      ASSERT_EQ(z.editor.insertMode, model.insert);
    }
    EXPECT_EQ(z.store.LineCount(), 0);
  }
}

TEST_F(EditingKeys, TheColumnLimitHolds) {
  StartAt(0, 0);
  for (int i = 0; i < 245; ++i) Press(Char('a' + i % 26));
  EXPECT_EQ(z.editor.editBuffer.size(), kMax);
  EXPECT_EQ(z.editor.editColumn, kMax);
  const std::string full = z.editor.editBuffer;
  z.editor.killedText = "zz";
  for (uint16_t k : {Char('x'), kRight, kTab, kCtrlO, kCtrlV, kIns, Char('y')}) {
    Press(k);
    EXPECT_EQ(z.editor.editColumn, kMax) << k;
    EXPECT_EQ(z.editor.editBuffer, full) << k;
  }
  // The view shows the last 75 columns with the cursor at screen column 75.
  EXPECT_EQ(z.editor.scrollColumn, kMax - 75);
}

// The worked example of the scroll rule: a 100-character line with the cursor
// moved to column 90 at once shows from column 15.
TEST_F(EditingKeys, AJumpToColumnNinetyShowsFromFifteen) {
  StartAt(0, 0);
  std::string text;
  for (int i = 0; i < 100; ++i) text += static_cast<char>('0' + i % 10);
  z.editor.editBuffer = text;
  z.editor.editColumn = 90;
  z.editor.UpdateScreenAndStatus();
  EXPECT_EQ(z.editor.scrollColumn, 15);
  EXPECT_EQ(static_cast<char>(z.text.Cell(0, 1)), text[15]);
  EXPECT_EQ(static_cast<char>(z.text.Cell(79, 1)), text[94]);
  // Column 10 is left of the last five columns of a screen width: the view
  // goes back to the start.
  z.editor.editColumn = 10;
  z.editor.UpdateScreenAndStatus();
  EXPECT_EQ(z.editor.scrollColumn, 0);
}

struct LineCase {
  const char* name;
  uint16_t line, column;
  std::vector<uint16_t> keys;
  std::vector<std::string> program;  // the stored lines afterwards
  uint16_t currentLine;
  std::string buffer;  // without the padding blanks
  uint16_t column_after;
};

TEST_F(EditingKeys, LineCommandsAgainstTheProgram) {
  const std::vector<std::string> start = {"PRINT 1", "PRINT 2", "PRINT 3", "PRINT 4", "PRINT 5"};
  const LineCase cases[] = {
      {"Enter after the text opens a line below", 2, 7, {kEnter},
       {"PRINT 1", "PRINT 2", "PRINT 3", "", "PRINT 4", "PRINT 5"}, 3, "", 0},
      {"Enter at column 0 opens a line above", 2, 0, {kEnter},
       {"PRINT 1", "PRINT 2", "", "PRINT 3", "PRINT 4", "PRINT 5"}, 2, "", 0},
      {"Enter inside the text does not split it", 2, 3, {kEnter},
       {"PRINT 1", "PRINT 2", "PRINT 3", "", "PRINT 4", "PRINT 5"}, 3, "", 0},
      {"Enter after the last line goes to the append position", 4, 7, {kEnter}, start, 5, "", 0},
      {"Ctrl-N then Backspace at column 0 takes the line back", 2, 4, {kCtrlN, kBackspace}, start, 1, "PRINT 2", 7},
      {"Ctrl-N then Delete takes the line back", 2, 4, {kCtrlN, kDel}, start, 2, "PRINT 3", 0},
      {"Ins in insert mode opens an empty line", 1, 0, {kIns},
       {"PRINT 1", "", "PRINT 2", "PRINT 3", "PRINT 4", "PRINT 5"}, 1, "", 0},
      {"Ctrl-Y, then Ctrl-U two lines on moves the line", 1, 3, {kCtrlY, kDown, kDown, kCtrlU, kDown},
       {"PRINT 1", "PRINT 3", "PRINT 4", "PRINT 2", "PRINT 5"}, 4, "PRINT 5", 0},
      {"Ctrl-Y cuts the column to the new line", 3, 6, {kEnd, kRight, kRight, kCtrlY},
       {"PRINT 1", "PRINT 2", "PRINT 3", "PRINT 5"}, 3, "PRINT 5", 7},
      {"Ctrl-Y on the last line leaves the append position", 4, 0, {kCtrlY},
       {"PRINT 1", "PRINT 2", "PRINT 3", "PRINT 4"}, 4, "", 0},
      {"Ctrl-Y at the append position does nothing", 5, 0, {kCtrlY}, start, 5, "", 0},
      {"Alt-Del and Alt-Ins copy a line", 0, 0, {kAltDel, kDown, kAltIns, kUp},
       {"PRINT 1", "PRINT 1", "PRINT 2", "PRINT 3", "PRINT 4", "PRINT 5"}, 0, "PRINT 1", 0},
      {"Backspace at column 0 of a text line does nothing", 2, 0, {kBackspace}, start, 2, "PRINT 3", 0},
      {"Up at line 0 stays", 0, 2, {kUp, kUp}, start, 0, "PRINT 1", 2},
      {"Down stops at the append position", 3, 0, {kDown, kDown, kDown, kDown}, start, 5, "", 0},
      {"typing at the append position stores a new line", 5, 0, {Char('E'), Char('N'), Char('D'), kDown},
       {"PRINT 1", "PRINT 2", "PRINT 3", "PRINT 4", "PRINT 5", "END"}, 6, "", 3},
      {"Up stores the edited line", 2, 7, {Char('0'), kUp}, {"PRINT 1", "PRINT 2", "PRINT 30", "PRINT 4", "PRINT 5"},
       1, "PRINT 2", 8},
      {"F7 undoes the edit of the line", 2, 7, {Char('0'), Char('0'), kF7}, start, 2, "PRINT 3", 9},
      {"PgDn with a short program reaches the append position", 2, 0, {kPgDn}, start, 5, "", 0},
      {"PgUp from there goes to line 0", 2, 0, {kPgDn, kPgUp}, start, 0, "PRINT 1", 0},
      {"Ctrl-Z and Ctrl-Home", 2, 0, {kCtrlZ, kCtrlHome, kDown}, start, 1, "PRINT 2", 0},
      {"Ctrl-P then Ctrl-O on the next line", 0, 5, {kCtrlP, kDown, kEnd, Char('+'), kCtrlO},
       {"PRINT", "PRINT 2", "PRINT 3", "PRINT 4", "PRINT 5"}, 1, "PRINT 2+ 1", 8},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    z.store.ClearProgramStore();
    z.editor.marks.Reset();
    z.editor.topLine = 0;
    Load(start);
    StartAt(c.line, c.column);
    for (uint16_t k : c.keys) Press(k);
    EXPECT_EQ(Program(), c.program);
    EXPECT_EQ(z.editor.currentLine, c.currentLine);
    std::string buffer = z.editor.editBuffer;
    buffer.erase(buffer.find_last_not_of(' ') + 1);
    EXPECT_EQ(buffer, c.buffer);
    EXPECT_EQ(z.editor.editColumn, c.column_after);
  }
}

// The new line's column is twice its indentation, kept within 0..240: after a
// stray closing line the level is negative, under 130 open structures it is
// past the buffer.
TEST_F(EditingKeys, TheNewLineIndentationIsClamped) {
  struct Case {
    std::vector<uint8_t> kinds;  // of the lines before the last
    uint16_t expected;
  };
  const Case cases[] = {
      {{1, 2, 2}, 4},
      {{3, 3}, 0},
      {std::vector<uint8_t>(130, 2), 240},
  };
  for (const Case& c : cases) {
    z.store.ClearProgramStore();
    for (uint8_t kind : c.kinds) {
      zel::store::StoredLine l;
      l.text = {'A'};
      l.kind = kind;
      z.store.LocateLine(z.store.LineCount());
      z.store.InsertLine(l);
    }
    zel::store::StoredLine last;
    last.text = {'B'};
    z.store.LocateLine(z.store.LineCount());
    z.store.InsertLine(last);
    z.editor.topLine = 0;
    auto n = static_cast<uint16_t>(c.kinds.size());
    StartAt(n, 0);
    Press(kCtrlN);
    EXPECT_EQ(z.editor.editColumn, c.expected);
    EXPECT_LE(z.editor.editBuffer.size(), kMax);
    EXPECT_EQ(z.store.LineCount(), n + 2u);
  }
}

// A mouse driver that answers reset and gives the states of a script, one per
// read; the last one stays.
class MouseKeys : public EditingKeys {
 protected:
  void InstallMouse(std::deque<zel::screen::MouseState> states) {
    mouseStates = std::move(states);
    m.SetVector(0x33, m.AddHandler("test mouse", [this](pc::Regs& r) {
      if (r.AX() == 0) {
        r.SetAX(0xFFFF);
        r.SetBX(2);
      } else if (r.AX() == 3) {
        r.SetBX(mouseStates.front().buttons);
        r.SetCX(mouseStates.front().x);
        r.SetDX(mouseStates.front().y);
        if (mouseStates.size() > 1) mouseStates.pop_front();
      }
    }));
    z.mouse.InitMouse();
  }
  // Text row r is at y = 8 (r + 1) on a 25-row screen; the menu bar at y = 0.
  static zel::screen::MouseState At(int column, int row, uint16_t buttons) {
    return {static_cast<uint16_t>(column * 8), static_cast<uint16_t>((row + 1) * 8), buttons};
  }
  std::deque<zel::screen::MouseState> mouseStates;
};

TEST_F(MouseKeys, AClickPicksLineAndColumn) {
  std::vector<std::string> lines;
  for (int i = 0; i < 40; ++i) lines.push_back("PRINT " + std::to_string(i));
  Load(lines);
  StartAt(0, 7);
  Press(kBackspace);  // an edit, stored when the click leaves the line
  InstallMouse({At(12, 3, 1)});
  ASSERT_EQ(z.text.GetKeyOrMouse(), 0);
  Press(kMouse);
  EXPECT_EQ(z.editor.currentLine, 3);
  EXPECT_EQ(z.editor.editColumn, 12);
  z.store.LocateLine(0);
  EXPECT_EQ(z.store.ExpandLineText(), "PRINT");
  // A click past the end of the program goes to the append position.
  z.store.ClearProgramStore();
  Load({"PRINT 1"});
  StartAt(0, 0);
  InstallMouse({At(5, 20, 0), At(5, 20, 1)});
  ASSERT_EQ(z.text.GetKeyOrMouse(), 0);
  Press(kMouse);
  EXPECT_EQ(z.editor.currentLine, 1);
  EXPECT_EQ(z.editor.editColumn, 5);
}

TEST_F(MouseKeys, HeldArrowsAndTheRightButtonRepeat) {
  std::vector<std::string> lines;
  for (int i = 0; i < 40; ++i) lines.push_back("PRINT " + std::to_string(i));
  Load(lines);
  StartAt(0, 0);
  // Down arrow at column 78 of the menu bar: pressed, held for three more
  // reads, released: four lines.
  InstallMouse({At(78, -1, 1), At(78, -1, 1), At(78, -1, 1), At(78, -1, 1), At(78, -1, 0)});
  ASSERT_EQ(z.text.GetKeyOrMouse(), 0);
  Press(kMouse);
  EXPECT_EQ(z.editor.currentLine, 4);
  // The up arrow at column 79, one press and release: one line.
  InstallMouse({At(79, -1, 1), At(79, -1, 0)});
  ASSERT_EQ(z.text.GetKeyOrMouse(), 0);
  Press(kMouse);
  EXPECT_EQ(z.editor.currentLine, 3);
  // The right button held in the last four text rows moves down, then in the
  // middle rows it waits, then in the top rows it moves up; release ends it.
  InstallMouse({At(0, 20, 2), At(0, 20, 2), At(0, 20, 2), At(0, 10, 2), At(0, 1, 2), At(0, 1, 0)});
  ASSERT_EQ(z.text.GetKeyOrMouse(), 0);
  Press(kMouse);
  EXPECT_EQ(z.editor.currentLine, 3 + 3 - 1);
  // A key ends the right-button scroll although the button stays held.
  InstallMouse({At(0, 22, 2), At(0, 22, 2)});
  ASSERT_EQ(z.text.GetKeyOrMouse(), 0);
  fake.keys = {Char('q')};
  Press(kMouse);
  EXPECT_EQ(z.editor.currentLine, 6);
}

}  // namespace
