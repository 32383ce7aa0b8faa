// Key input and the key dispatch: enhanced and classic key words, the idle
// calls, mouse presses, the Ctrl-Break word, and which key runs what.
#include <gtest/gtest.h>

#include <deque>

#include "interp/interp.h"
#include "tests/interp/support/fake_pc.h"

namespace {

class KeysTest : public ::testing::Test {
 protected:
  KeysTest() : m(zeltest::TestConfig()), fake(m), z(m) {
    z.life.RunTimeStartUp();
    z.text.SetGeometry(0xB800, 80, 25);
  }

  // A mouse driver that answers reset and reports the next state of a script.
  void InstallMouse(std::deque<zel::screen::MouseState> states) {
    mouseStates = std::move(states);
    m.SetVector(0x33, m.AddHandler("test mouse", [this](pc::Regs& r) {
      if (r.AX() == 0) {
        r.SetAX(0xFFFF);
        r.SetBX(2);
      } else if (r.AX() == 3) {
        if (mouseStates.size() > 1) mouseStates.pop_front();
        r.SetBX(mouseStates.front().buttons);
        r.SetCX(mouseStates.front().x);
        r.SetDX(mouseStates.front().y);
      }
    }));
    z.mouse.InitMouse();
  }

  pc::Machine m;
  zeltest::FakePc fake;
  zel::Interp z;
  std::deque<zel::screen::MouseState> mouseStates;
};

TEST_F(KeysTest, EnhancedKeyboardTurnsGreyKeysIntoKeypadKeys) {
  struct Case {
    bool enhanced;
    std::vector<uint16_t> typed;
    std::vector<uint16_t> read;
  };
  const Case cases[] = {
      {true, {0x48E0, 0x4800, 0xE00D, 0x00E0, 0x8500}, {0x4800, 0x4800, 0xE00D, 0x00E0, 0x8500}},
      {false, {0x4800, 0x48E0}, {0x4800, 0x48E0}},
      // Ctrl-Break leaves 0000h in the buffer: it is dropped, not taken for a mouse press.
      {true, {0x0000, 0x1E61}, {0x1E61}},
  };
  for (const Case& c : cases) {
    z.settings.enhancedKeyboard = c.enhanced;
    fake.keys.assign(c.typed.begin(), c.typed.end());
    for (uint16_t want : c.read) {
      int idle = fake.idleCalls;
      EXPECT_EQ(z.text.GetKeyOrMouse(), want);
      // Idle time is given once per key read: int 28h and int 2Fh AX=1680h.
      EXPECT_EQ(fake.idleCalls - idle, 2);
    }
  }
}

TEST_F(KeysTest, AHeldButtonIsOnePress) {
  using S = zel::screen::MouseState;
  InstallMouse({S{}, S{80, 24, 1}, S{80, 24, 1}, S{80, 24, 1}, S{80, 24, 0}, S{0, 0, 2}, S{0, 0, 2}});
  fake.keys = {};
  EXPECT_EQ(z.text.GetKeyOrMouse(), 0);
  EXPECT_EQ(z.text.MouseColumn(), 10);
  EXPECT_EQ(z.text.MouseRow(), 2);  // the menu bar is row -1
  EXPECT_EQ(z.text.GetKeyOrMouse(), 0);
  EXPECT_EQ(z.text.MouseButtons(), 2);
  EXPECT_EQ(z.text.MouseRow(), -1);
  // The right button stays held: no further press, the session runs out of keys.
  EXPECT_THROW(z.text.GetKeyOrMouse(), pc::SessionEnd);
}

TEST_F(KeysTest, DispatchRunsTheCommandOfEachKey) {
  for (int i = 0; i < 5; ++i) {
    zel::store::StoredLine l;
    l.text = {static_cast<uint8_t>('a' + i)};
    z.store.LocateLine(z.store.LineCount());
    z.store.InsertLine(l);
  }
  zel::editor::Editor& ed = z.editor;
  ed.currentLine = 4;
  z.store.FetchLine(4);
  // Ctrl-A waits for a digit and sets that mark.
  fake.keys = {0x0433};
  EXPECT_TRUE(ed.DispatchKey(0x1E01));
  EXPECT_EQ(ed.marks.Get(3), 4);
  // Ctrl-F10 sets mark 0, Ctrl-F1 mark 1.
  EXPECT_TRUE(ed.DispatchKey(0x6700));
  EXPECT_EQ(ed.marks.Get(0), 4);
  ed.currentLine = 1;
  z.store.FetchLine(1);
  EXPECT_TRUE(ed.DispatchKey(0x5E00));
  EXPECT_EQ(ed.marks.Get(1), 1);
  // Alt-F3 goes to mark 3.
  EXPECT_TRUE(ed.DispatchKey(0x6A00));
  EXPECT_EQ(ed.currentLine, 4);
  EXPECT_EQ(ed.editBuffer, "e");

  struct Case {
    uint16_t key;
    bool matched;
    std::string buffer;  // after the key, starting from "e" at column 1
  };
  const Case cases[] = {
      {0x0001, true, "e\x01"},  // Alt + keypad 1: a control character is inserted
      {0x001B, true, "e\x1B"},  // Alt + keypad 27: inserted, not Esc
      {0x000D, true, ""},       // Alt + keypad 13 is Enter (CR is looked up with any scan code)
      {0x1E61, true, "ea"},
      {0x011B, true, "e"},      // Esc: no effect
      {0x0E08, true, ""},       // Backspace
      {0x4B00, true, "e"},      // Left
      {0x2C00, false, "e"},     // Alt-Z: in no table
      {0x8F00, false, "e"},
  };
  for (const Case& c : cases) {
    z.store.FetchLine(4);
    ed.editColumn = 1;
    EXPECT_EQ(ed.DispatchKey(c.key), c.matched) << std::hex << c.key;
    EXPECT_EQ(ed.editBuffer, c.buffer) << std::hex << c.key;
  }
}

}  // namespace
