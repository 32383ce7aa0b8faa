// Console functions of int 21h: buffered input with editing and echo, single
// character reads, direct I/O, status, output with tab expansion, and the
// Ctrl-C / Ctrl-Break checks that go through int 23h.
#include <gtest/gtest.h>

#include "tests/pc/dos_core/dos_test_util.h"

namespace pc::dostest {
namespace {

constexpr uint16_t kBuf = 0x0600;  // scratch segment inside the shell's free memory

// What taking back n columns echoes.
std::string Erase(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\b \b";
  return s;
}

class ConsoleTest : public ::testing::Test {
 protected:
  ConsoleTest() : m(TestConfig()) {}

  void Key(uint16_t word) {
    KeyEvent k;
    k.word = word;
    m.PostKey(k);
  }

  // Function 0Ah into a buffer of the given size byte; returns the text read.
  std::string Buffered(uint8_t size) {
    m.Mem().Write8(FarPtr(kBuf, 0), size);
    Dos21(m, 0x0A00, 0, 0, 0, 0, kBuf);
    uint8_t n = m.Mem().Read8(FarPtr(kBuf, 1));
    EXPECT_EQ(m.Mem().Read8(FarPtr(kBuf, static_cast<uint16_t>(2 + n))), 0x0D);
    std::string s(n, '\0');
    m.Mem().ReadBlock(FarPtr(kBuf, 2), s.data(), n);
    return s;
  }

  Machine m;
};

TEST_F(ConsoleTest, BufferedInputEditing) {
  struct Row {
    const char* what;
    std::string keys;
    uint8_t size;
    std::string text;
    std::string echo;
  };
  const Row rows[] = {
      {"backspace", "abc\bd\r", 20, "abd", "abc\b \bd\r"},
      {"backspace at the start", "\b\bx\r", 20, "x", "x\r"},
      {"full buffer beeps", "abcde\r", 4, "abc", "abc\a\a\r"},
      {"only CR fits", "a\r", 1, "", "\a\r"},
      {"escape cancels the line", "ab\x1b" "cd\r", 20, "cd", "ab\\\r\ncd\r"},
      {"control characters echo as ^X", "\x01\bz\r", 20, "z", "^A" + Erase(2) + "z\r"},
      {"tab is stored, echoed as blanks", "a\tb\r", 20, "a\tb", "a       b\r"},
      // The tab took seven columns; all seven are taken back.
      {"backspace over a tab", "a\t\bc\r", 20, "ac", "a       " + Erase(7) + "c\r"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    PostText(m, row.keys);
    ConsoleCapture out(m);
    EXPECT_EQ(Buffered(row.size), row.text);
    EXPECT_EQ(out.Text(), row.echo);
  }
  // Size 0: nothing is read at all.
  PostText(m, "q");
  m.Mem().Write8(FarPtr(kBuf, 0), 0);
  m.Mem().Write8(FarPtr(kBuf, 1), 0x55);
  Dos21(m, 0x0A00, 0, 0, 0, 0, kBuf);
  EXPECT_EQ(m.Mem().Read8(FarPtr(kBuf, 1)), 0x55);
  EXPECT_EQ(Dos21(m, 0x0800).AL(), 'q');
}

TEST_F(ConsoleTest, CharacterReadsEchoAndExtendedKeys) {
  ConsoleCapture out(m);
  PostText(m, "ab");
  Key(0x3B00);  // F1
  PostText(m, "c");
  EXPECT_EQ(Dos21(m, 0x0100).AL(), 'a');  // with echo
  EXPECT_EQ(Dos21(m, 0x0800).AL(), 'b');  // without
  EXPECT_EQ(Dos21(m, 0x0100).AL(), 0);    // extended: 0, then the scan code
  EXPECT_EQ(Dos21(m, 0x0100).AL(), 0x3B);
  EXPECT_EQ(Dos21(m, 0x0700).AL(), 'c');
  EXPECT_EQ(out.Text(), "a");
  // The grey keys' E0h prefix reads as an extended key too.
  Key(0x48E0);
  EXPECT_EQ(Dos21(m, 0x0800).AL(), 0);
  EXPECT_EQ(Dos21(m, 0x0800).AL(), 0x48);
}

TEST_F(ConsoleTest, DirectIoAndStatus) {
  Regs r = Dos21(m, 0x0600, 0, 0, 0xFF);
  EXPECT_TRUE(r.Zero());
  EXPECT_EQ(r.AL(), 0);
  EXPECT_EQ(Dos21(m, 0x0B00).AL(), 0x00);
  PostText(m, "k");
  EXPECT_EQ(Dos21(m, 0x0B00).AL(), 0xFF);
  r = Dos21(m, 0x0600, 0, 0, 0xFF);
  EXPECT_FALSE(r.Zero());
  EXPECT_EQ(r.AL(), 'k');
  // Ctrl-C through direct input is just a character.
  PostText(m, "\x03");
  r = Dos21(m, 0x0600, 0, 0, 0xFF);
  EXPECT_EQ(r.AL(), 0x03);

  ConsoleCapture out(m);
  Dos21(m, 0x0600, 0, 0, 'x');
  Dos21(m, 0x0200, 0, 0, 'y');
  EXPECT_EQ(out.Text(), "xy");

}

TEST_F(ConsoleTest, FlushDropsWaitingKeysBeforeTheRead) {
  PostText(m, "old");
  EXPECT_EQ(Dos21(m, 0x0B00).AL(), 0xFF);  // delivered and waiting
  Regs r = Dos21(m, 0x0C06, 0, 0, 0xFF);
  EXPECT_TRUE(r.Zero());
  EXPECT_EQ(r.AL(), 0);
  EXPECT_EQ(Dos21(m, 0x0B00).AL(), 0x00);
}

TEST_F(ConsoleTest, StringOutputExpandsTabsFromTheColumn) {
  ConsoleCapture out(m);
  m.Mem().WriteString(FarPtr(kBuf, 0), "ab\tc\r\n\tx$ignored", false);
  Dos21(m, 0x0900, 0, 0, 0, 0, kBuf);
  EXPECT_EQ(out.Text(), "ab      c\r\n        x");
}

TEST_F(ConsoleTest, CtrlCRestartsTheLineWhenTheHandlerReturns) {
  // A program's int 23h that returns without carry: DOS goes on.
  int breaks = 0;
  m.SetVector(0x23, m.AddHandler("test break", [&](Regs&) { ++breaks; }));
  PostText(m, "ab\x03xy\r");
  ConsoleCapture out(m);
  EXPECT_EQ(Buffered(20), "xy");
  EXPECT_EQ(breaks, 1);
  EXPECT_EQ(out.Text(), "ab^C\r\nxy\r");
}

TEST_F(ConsoleTest, BreakStateDecidesChecksOutsideTheConsole) {
  EXPECT_EQ(Dos21(m, 0x3300).DL(), 0);
  Dos21(m, 0x3301, 0, 0, 1);
  EXPECT_EQ(Dos21(m, 0x3300).DL(), 1);
  EXPECT_EQ(Dos21(m, 0x3302, 0, 0, 0).DL(), 1);  // exchange: old state back
  EXPECT_EQ(Dos21(m, 0x3300).DL(), 0);

  for (bool on : {false, true}) {
    SCOPED_TRACE(on ? "break on" : "break off");
    m.dos().RunProgram("T.EXE", "", [&](Machine& c) -> int {
      Dos21(c, 0x3301, 0, 0, on ? 1 : 0);
      PostText(c, "\x03");
      Dos21(c, 0x3000);  // delivers the key; with BREAK ON the check finds it
      Dos21(c, 0x3000);
      return 5;
    });
    EXPECT_EQ(m.dos().ExitStatus(), on ? 0x0100 : 0x0005);
    Regs r = Dos21(m, 0x0600, 0, 0, 0xFF);  // with BREAK OFF the key is still there
    EXPECT_EQ(!r.Zero() && r.AL() == 3, !on);
  }
}

TEST_F(ConsoleTest, CtrlBreakReachesDosUnlessTheProgramTakesInt1B) {
  for (bool hooked : {false, true}) {
    SCOPED_TRACE(hooked ? "program hooks 1Bh" : "DOS handles 1Bh");
    int seen = 0;
    m.dos().RunProgram("T.EXE", "", [&](Machine& c) -> int {
      FarPtr old = c.GetVector(0x1B);
      FarPtr mine = c.AddHandler("test 1Bh", [&](Regs&) { ++seen; });
      if (hooked) c.SetVector(0x1B, mine);
      KeyEvent brk;
      brk.ctrlBreak = true;
      c.PostKey(brk);
      PostText(c, "z");
      uint8_t got = Dos21(c, 0x0800).AL();
      c.SetVector(0x1B, old);
      c.RemoveHandler(mine);
      return got;
    });
    EXPECT_EQ(m.dos().ExitStatus(), hooked ? 'z' : 0x0100);
    EXPECT_EQ(seen, hooked ? 1 : 0);
    Dos21(m, 0x0C00);
  }
}

}  // namespace
}  // namespace pc::dostest
