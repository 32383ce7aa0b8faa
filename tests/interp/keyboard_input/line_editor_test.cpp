// The line editor and the keyboard statements in process: EditLine's keys,
// full lines in insert and overwrite mode, the redraw on the text screen with
// wrapping and scrolling, the history, INPUT's prompt and retry, FORM INPUT,
// INPUT$(n) and INKEY$.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/engine/far_block.h"
#include "interp/engine/line_editor.h"
#include "interp/interp.h"
#include "interp/store/checker.h"
#include "tests/interp/support/checked_run.h"
#include "tests/interp/support/fake_pc.h"
#include "tests/interp/support/variables.h"

namespace {

// BIOS key words (scan code high, character low) as function 0 gives them.
constexpr uint16_t kEnter = 0x1C0D, kCtrlEnter = 0x1C0A, kBs = 0x0E08, kEsc = 0x011B, kTab = 0x0F09;
constexpr uint16_t kLeft = 0x4B00, kRight = 0x4D00, kHome = 0x4700, kEnd = 0x4F00, kUp = 0x4800, kDown = 0x5000,
                   kDel = 0x5300, kF1 = 0x3B00;
constexpr uint16_t kBareEscChar = 0x001B;  // a character 1Bh without scan code (Alt-keypad 27)

std::vector<uint16_t> Keys(const std::string& typed, std::initializer_list<uint16_t> then = {kEnter}) {
  std::vector<uint16_t> k;
  for (char c : typed) k.push_back(static_cast<uint8_t>(c));
  k.insert(k.end(), then);
  return k;
}
std::vector<uint16_t> Join(std::initializer_list<std::vector<uint16_t>> parts) {
  std::vector<uint16_t> k;
  for (const auto& p : parts) k.insert(k.end(), p.begin(), p.end());
  return k;
}

// Every line must give code; each run starts with no words of its own.
struct KeyboardInput : zeltest::CheckedRun {
  KeyboardInput() {
    requireCode = true;
    z.textOut.ClearScreen();
  }

  void Type(const std::vector<uint16_t>& keys) { fake.keys.assign(keys.begin(), keys.end()); }
  void SetOverwrite(bool on) {
    const uint8_t f = m.Mem().Read8(0x417);
    m.Mem().Write8(0x417, static_cast<uint8_t>(on ? f | 0x80 : f & 0x7F));
  }
  // The characters of a screen row from a column.
  std::string Row(int row, int column = 0, int n = 80) {
    std::string s;
    for (int c = column; c < column + n; ++c)
      s += static_cast<char>(m.Mem().Read8(pc::FarPtr(0xB800, static_cast<uint16_t>(row * 160 + c * 2))));
    return s;
  }
  uint8_t Attribute(int row, int column) {
    return m.Mem().Read8(pc::FarPtr(0xB800, static_cast<uint16_t>(row * 160 + column * 2 + 1)));
  }

  int Run(const std::vector<std::string>& lines) {
    words.clear();
    return CheckedRun::Run(lines);
  }
};

// Each case types keys into EditLine(max) in insert mode (or overwrite) and
// reads the line and the bells.
TEST_F(KeyboardInput, EditLineKeys) {
  struct Case {
    const char* what;
    uint16_t max;
    const char* start;
    bool overwrite;
    std::vector<uint16_t> keys;
    const char* line;
    int beeps;
  };
  const std::vector<Case> cases = {
      {"plain", 255, "", false, Keys("abc"), "abc", 0},
      {"LF accepts", 255, "", false, Keys("abc", {kCtrlEnter}), "abc", 0},
      {"insert after Left", 255, "", false, Keys("abc", {kLeft, kLeft, 'X', kEnter}), "aXbc", 0},
      {"Left stops at 0", 255, "", false, Keys("ab", {kLeft, kLeft, kLeft, 'X', kEnter}), "Xab", 0},
      {"Right stops at the end", 255, "", false, Keys("ab", {kHome, kRight, kRight, kRight, 'X', kEnter}), "abX", 0},
      {"Home and Del", 255, "", false, Keys("abc", {kHome, kDel, kEnter}), "bc", 0},
      {"Del at the end does nothing", 255, "", false, Keys("abc", {kDel, kEnter}), "abc", 0},
      {"BS", 255, "", false, Keys("abc", {kBs, kEnter}), "ab", 0},
      {"BS at 0 does nothing", 255, "", false, Keys("abc", {kHome, kBs, kEnter}), "abc", 0},
      {"End after Home", 255, "", false, Keys("abc", {kHome, kEnd, 'X', kEnter}), "abcX", 0},
      {"Esc clears", 255, "", false, Keys("abc", {kEsc, 'd', kEnter}), "d", 0},
      {"1Bh without scan code is a character (refused on CON:)", 255, "", false,
       Keys("ab", {kBareEscChar, kEnter}), "ab", 0},
      {"control characters refused on CON:", 255, "", false, Keys("a", {kTab, 0x2E03, 'b', kEnter}), "ab", 0},
      {"other extended keys ignored", 255, "", false, Keys("a", {kF1, 'b', kEnter}), "ab", 0},
      {"Up without history is Home", 255, "", false, Keys("ab", {kUp, 'X', kEnter}), "Xab", 0},
      {"Down without history is End", 255, "", false, Keys("ab", {kHome, kDown, 'Y', kEnter}), "abY", 0},
      {"full line, insert: bell", 3, "", false, Keys("abcd"), "abc", 1},
      {"full line, insert in the middle: bell", 3, "", false, Keys("abc", {kHome, 'x', kEnter}), "abc", 1},
      {"full line, overwrite replaces and stays on the last", 3, "", true, Keys("abc", {kHome, 'x', 'y', 'z', 'w',
       kEnter}), "xyw", 0},
      {"full line, overwrite at the very end drops", 3, "", true, Keys("abcd"), "abc", 0},
      {"overwrite below max replaces, extends at the end", 5, "", true, Keys("abc", {kHome, 'X', kEnd, 'd', kEnter}),
       "Xbcd", 0},
      {"default text, edit position 0", 10, "abc", false, Keys("X"), "Xabc", 0},
      {"default text kept by End", 10, "hello", false, Keys("", {kEnd, '!', kEnter}), "hello!", 0},
      {"default text cut to max", 3, "hello", false, Keys(""), "hel", 0},
      {"max 0 accepts nothing", 0, "", false, Keys("ab"), "", 2},
  };
  for (const Case& c : cases) {
    SetOverwrite(c.overwrite);
    Type(c.keys);
    fake.beeps = 0;
    EXPECT_EQ(z.lineEditor.EditLine(c.max, c.start), c.line) << c.what;
    EXPECT_EQ(fake.beeps, c.beeps) << c.what;
    EXPECT_TRUE(fake.keys.empty()) << c.what;
    EXPECT_FALSE(z.lineEditor.editCursorShown) << c.what;
  }
}

// The line is drawn at the cursor, the cursor cell with its colours
// exchanged while editing; a shorter line leaves no old character behind;
// the accepted line ends with CR LF.
TEST_F(KeyboardInput, RedrawOnTheScreen) {
  z.channels.WriteChars("Name? ");
  std::vector<std::string> seen;
  std::vector<uint8_t> cursorAttr;
  fake.onKey = [&](uint16_t) {
    seen.push_back(Row(0, 0, 12));
    cursorAttr.push_back(Attribute(0, 6 + 1));  // the cell after "a" while the position is 1
  };
  Type(Keys("abc", {kLeft, kLeft, kBs, kEnter}));
  EXPECT_EQ(z.lineEditor.EditLine(255), "bc");
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen[3], "Name? abc   ");
  EXPECT_EQ(seen[6], "Name? bc    ") << "the old last character is blanked";
  EXPECT_EQ(cursorAttr[1], 0x70) << "cursor at the end of \"a\": the blank after it exchanged";
  EXPECT_EQ(Attribute(0, 6), 0x07) << "accepted: no cursor cell left";
  EXPECT_EQ(Attribute(0, 8), 0x07);
  EXPECT_EQ(Row(0, 0, 12), "Name? bc    ");
  EXPECT_EQ(z.textOut.CursorRow(), 1);
  EXPECT_EQ(z.textOut.CursorColumn(), 0);
  EXPECT_EQ(z.channels.Column(), 0);
}

// A line that wraps on the last row scrolls the window once; a later redraw
// starts on the row the line moved to instead of scrolling again.
TEST_F(KeyboardInput, WrappingLineFollowsTheScroll) {
  z.textOut.SetCursorRow(10);
  z.channels.WriteChars("M");
  z.textOut.SetCursorRow(24);
  z.textOut.SetCursorColumn(0);
  z.channels.WriteChars("> ");
  const std::string text(85, 'a');
  Type(Keys(text, {kHome, 'Z', kEnter}));
  EXPECT_EQ(z.lineEditor.EditLine(255), "Z" + text);
  // One scroll when the line wrapped; the CR LF at the end leaves the edit
  // position's row (the first of the two), so it scrolls nothing.
  EXPECT_EQ(Row(9, 0, 1), "M");
  EXPECT_EQ(Row(23), "> Z" + std::string(77, 'a'));
  EXPECT_EQ(Row(24, 0, 10), std::string(8, 'a') + "  ");
  EXPECT_EQ(z.textOut.CursorRow(), 24);
  EXPECT_EQ(z.textOut.CursorColumn(), 0);
}

// The text cursor follows the edit position over window lines.
TEST_F(KeyboardInput, CursorOnFollowingLines) {
  z.textOut.TClip(11, 3, 20, 10);  // 10 columns wide from column 10, row 2
  z.channels.WriteChars("1234");
  std::vector<std::pair<int32_t, int32_t>> at;
  fake.onKey = [&](uint16_t) { at.emplace_back(z.textOut.CursorColumn(), z.textOut.CursorRow()); };
  Type(Keys("abcdefg", {kHome, kEnter}));
  z.lineEditor.EditLine(255);
  ASSERT_EQ(at.size(), 9u);
  EXPECT_EQ(at[6], std::make_pair(0, 1)) << "after 6 characters: column 10 is the next line's first";
  EXPECT_EQ(at[8], std::make_pair(4, 0)) << "Home: the start cell";
  EXPECT_EQ(Row(2, 10, 10), "1234abcdef");
  EXPECT_EQ(Row(3, 10, 2), "g ");
}

TEST_F(KeyboardInput, HistoryRing) {
  zel::engine::LineEditor& ed = z.lineEditor;
  for (const char* line : {"one", "two", "", "three", "four", "five", "six"}) {
    Type(Keys(line));
    ed.EditLine(255);
  }
  // Stored from slot 0 backwards; the empty line is not stored; the sixth
  // overwrote the oldest ("one" in slot 0).
  EXPECT_EQ(ed.HistorySlot(0), "six");
  EXPECT_EQ(ed.HistorySlot(400), "two");
  EXPECT_EQ(ed.HistorySlot(300), "three");
  EXPECT_EQ(ed.HistorySlot(100), "five");
  EXPECT_EQ(ed.StorePosition(), 400);

  // A program's line editor: Up is Home even with a history.
  Type(Keys("x", {kUp, 'y', kEnter}));
  EXPECT_EQ(ed.EditLine(255), "yx");
  // Direct mode: Up walks back through the lines, Down forward.
  Type({kUp, kUp, kUp, kDown, '!', kEnter});
  EXPECT_EQ(ed.EditorLineInput(), "six!");
  EXPECT_FALSE(ed.historyKeysEnabled);
  Type({kUp, kUp, kEnter});
  EXPECT_EQ(ed.EditorLineInput(), "yx");
}

TEST_F(KeyboardInput, HistoryKeepsNinetyNineCharacters) {
  Type(Keys(std::string(150, 'q')));
  EXPECT_EQ(z.lineEditor.EditLine(255).size(), 150u);
  EXPECT_EQ(z.lineEditor.HistorySlot(0), std::string(99, 'q'));
}

// INPUT's prompts: "? " without a prompt and after "prompt;", none after
// "prompt,"; a second line for the second variable; a text without a number
// rings the bell and asks again.
TEST_F(KeyboardInput, InputStatementPrompts) {
  Type(Join({Keys("1"), Keys("2"), Keys("abc"), Keys("7"), Keys("Ann"), Keys("Bob"), Keys("3,4")}));
  ASSERT_EQ(Run({"INPUT a,b", "INPUT c%", "INPUT \"Name\";n$", "INPUT \"Who\",w$", "INPUT x,y"}), 0);
  EXPECT_EQ(v.Double("a"), 1.0);
  EXPECT_EQ(v.Double("b"), 2.0);
  EXPECT_EQ(v.Long("c%"), 7);
  EXPECT_EQ(v.Str("n$"), "Ann");
  EXPECT_EQ(v.Str("w$"), "Bob");
  EXPECT_EQ(v.Double("x"), 3.0);
  EXPECT_EQ(v.Double("y"), 4.0);
  EXPECT_EQ(fake.beeps, 1);
  EXPECT_EQ(Row(0, 0, 6), "? 1   ");
  EXPECT_EQ(Row(1, 0, 6), "? 2   ");
  EXPECT_EQ(Row(2, 0, 6), "? abc ");
  EXPECT_EQ(Row(3, 0, 6), "? 7   ");
  EXPECT_EQ(Row(4, 0, 10), "Name? Ann ");
  EXPECT_EQ(Row(5, 0, 10), "WhoBob    ");
  EXPECT_EQ(Row(6, 0, 6), "? 3,4 ");
}

// The rest of a line does not carry over into the next INPUT.
TEST_F(KeyboardInput, RestOfALineIsDropped) {
  Type(Join({Keys("1,2,3"), Keys("9")}));
  ASSERT_EQ(Run({"INPUT a", "INPUT b"}), 0);
  EXPECT_EQ(v.Double("a"), 1.0);
  EXPECT_EQ(v.Double("b"), 9.0);
}

TEST_F(KeyboardInput, LineInputTakesCommasAndQuotes) {
  Type(Keys("a, \"b\",c"));
  ASSERT_EQ(Run({"LINE INPUT l$"}), 0);
  EXPECT_EQ(v.Str("l$"), "a, \"b\",c");
}

// FORM INPUT n AS a$ edits a$'s text; FORM INPUT n, a$ starts empty.
TEST_F(KeyboardInput, FormInput) {
  Type(Join({Keys("", {kEnd, '!', kEnter}), Keys("wxyz")}));
  ASSERT_EQ(Run({"a$=\"hello\"", "b$=\"old\"", "FORM INPUT 10 AS a$", "FORM INPUT 3,b$"}), 0);
  EXPECT_EQ(v.Str("a$"), "hello!");
  EXPECT_EQ(v.Str("b$"), "wxy");
  EXPECT_EQ(fake.beeps, 1);
}

TEST_F(KeyboardInput, InputCharsWithoutEcho) {
  Type({'x', 'y', kF1, 'z'});
  ASSERT_EQ(Run({"k$=INPUT$(3)", "n=LEN(INPUT$(256))"}), 0);
  EXPECT_EQ(v.Str("k$"), std::string("xy\0", 3));
  EXPECT_EQ(v.Double("n"), 0.0) << "256 mod 256 keys";
  EXPECT_EQ(fake.keys.size(), 1u);
  EXPECT_EQ(Row(0, 0, 4), "    ");
}

TEST_F(KeyboardInput, InputCharsEndAtABreak) {
  z.engine.askStop = [] { return 0; };  // "Cont"
  fake.onKey = [&](uint16_t key) {
    if (key == 0) z.engine.SetEventBits(zel::engine::kBreakRequested);
  };
  Type({'a', 0x0000, 'b', 'c'});
  ASSERT_EQ(Run({"k$=INPUT$(3)"}), 0);
  EXPECT_EQ(v.Str("k$"), "a");
  EXPECT_EQ(fake.keys.size(), 2u);
}

TEST_F(KeyboardInput, Inkey) {
  Type({'q', kF1});
  ASSERT_EQ(Run({"a$=INKEY$", "b$=INKEY$", "c$=INKEY$"}), 0);
  EXPECT_EQ(v.Str("a$"), "q");
  EXPECT_EQ(v.Str("b$"), std::string("\0\x3B", 2));
  EXPECT_EQ(v.Str("c$"), "") << "no key waiting";
  EXPECT_EQ(fake.idleCalls, 6) << "int 28h and 2Fh 1680h before each";
}

}  // namespace
