// The keyboard BIOS: the buffer at 40:1Eh, classic and enhanced key words,
// Ctrl-Break, Insert and the shift flags.
#include <optional>

#include "bios_fixture.h"

namespace pc::test {
namespace {

class KeyboardTest : public BiosTest {
 protected:
  void SetUp() override { Boot(); }
  uint16_t Read(uint8_t fn = 0x00) { return Int(0x16, uint16_t(fn << 8)).AX(); }
  // ZF clear and the key, or nothing.
  std::optional<uint16_t> Check(uint8_t fn = 0x01) {
    Regs r = Int(0x16, uint16_t(fn << 8));
    if (r.Zero()) return std::nullopt;
    return r.AX();
  }
  bool Store(uint16_t word) {
    Regs r;
    r.SetAH(0x05);
    r.SetCX(word);
    return Int(0x16, r).AL() == 0;
  }
};

TEST_F(KeyboardTest, BufferHoldsFifteenKeysAndWrapsAround) {
  EXPECT_EQ(m->bios().KeyBufferFree(), 15u);
  for (uint16_t i = 0; i < 15; ++i) EXPECT_TRUE(Store(uint16_t(0x1E00 + i))) << i;
  EXPECT_EQ(m->bios().KeyBufferFree(), 0u);
  EXPECT_FALSE(Store(0x2F00));  // a 16th key does not fit
  for (uint16_t i = 0; i < 15; ++i) EXPECT_EQ(Read(), 0x1E00 + i);
  EXPECT_FALSE(Check());

  // Many more keys than slots: head and tail wrap from 3Ch back to 1Eh.
  uint16_t next = 0;
  for (int round = 0; round < 10; ++round) {
    for (int k = 0; k < 7; ++k) ASSERT_TRUE(Store(uint16_t(0x3000 + next + k)));
    for (int k = 0; k < 7; ++k) EXPECT_EQ(Read(), 0x3000 + next + k);
    next = uint16_t(next + 7);
    EXPECT_GE(W(bda::kKbdHead), 0x1E);
    EXPECT_LE(W(bda::kKbdHead), 0x3C);
    EXPECT_EQ(W(bda::kKbdHead), W(bda::kKbdTail));
  }
  EXPECT_EQ(m->bios().KeyBufferFree(), 15u);
}

TEST_F(KeyboardTest, KeysBeyondTheBufferWaitInTheControllerAndInt9DropsThemWhenFull) {
  for (uint16_t i = 0; i < 16; ++i) {
    KeyEvent k;
    k.word = uint16_t(0x1E61 + i);
    m->PostKey(k);
  }
  m->Poll();
  EXPECT_EQ(m->bios().KeyBufferFree(), 0u);
  EXPECT_TRUE(m->KeysQueued());  // the machine holds the 16th back
  EXPECT_EQ(Read(), 0x1E61);
  m->Poll();
  EXPECT_FALSE(m->KeysQueued());

  // When int 9 itself meets a full buffer, the key is lost.
  while (Check()) Read();
  for (uint16_t i = 0; i < 15; ++i) ASSERT_TRUE(Store(0x1000));
  Regs r;
  m->Int(9, r);  // the latch still holds the last key
  EXPECT_EQ(m->bios().KeyBufferFree(), 0u);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(Read(), 0x1000);
  EXPECT_FALSE(Check());
}

struct KeyCase {
  const char* name;
  uint16_t stored;    // as the enhanced keyboard stores it
  uint16_t classic;   // 0xFFFF: skipped by the classic functions
  uint16_t enhanced;
};

constexpr KeyCase kKeyCases[] = {
    {"a", 0x1E61, 0x1E61, 0x1E61},
    {"Enter", 0x1C0D, 0x1C0D, 0x1C0D},
    {"keypad Up", 0x4800, 0x4800, 0x4800},
    {"grey Up", 0x48E0, 0x4800, 0x48E0},
    {"grey Delete", 0x53E0, 0x5300, 0x53E0},
    {"grey Enter", 0xE00D, 0x1C0D, 0xE00D},
    {"grey Ctrl-Enter", 0xE00A, 0x1C0A, 0xE00A},
    {"grey /", 0xE02F, 0x352F, 0xE02F},
    {"F10", 0x4400, 0x4400, 0x4400},
    {"F11", 0x8500, 0xFFFF, 0x8500},
    {"F12", 0x8600, 0xFFFF, 0x8600},
    {"Ctrl-Ins", 0x9200, 0xFFFF, 0x9200},
    {"Ctrl-Del", 0x9300, 0xFFFF, 0x9300},
    {"Alt-Ins", 0xA200, 0xFFFF, 0xA200},
    {"Alt-Del", 0xA300, 0xFFFF, 0xA300},
    {"grey Ctrl-Up", 0x8DE0, 0xFFFF, 0x8DE0},
    {"Alt-Backspace", 0x0E00, 0x0E00, 0x0E00},
    {"extended Alt key", 0x1AF0, 0xFFFF, 0x1A00},
    {"Alt+keypad 240", 0x00F0, 0x00F0, 0x00F0},
    {"Alt+keypad 224", 0x00E0, 0x00E0, 0x00E0},
};

TEST_F(KeyboardTest, ClassicAndEnhancedFunctionsReportKeysAsARealBiosDoes) {
  constexpr uint16_t kSentinel = 0x2C7A;  // 'z'
  for (const KeyCase& k : kKeyCases) {
    SCOPED_TRACE(k.name);
    // Enhanced read and check.
    PostKey(k.stored);
    EXPECT_EQ(Check(0x11), std::optional<uint16_t>(k.enhanced));
    EXPECT_EQ(Read(0x10), k.enhanced);
    // Classic read: a skipped key is passed over, the next one comes.
    PostKey(k.stored);
    PostKey(kSentinel);
    const uint16_t want = k.classic == 0xFFFF ? kSentinel : k.classic;
    EXPECT_EQ(Check(0x01), std::optional<uint16_t>(want));
    EXPECT_EQ(Read(0x00), want);
    if (k.classic != 0xFFFF) {
      EXPECT_EQ(Read(0x00), kSentinel);
    }
    EXPECT_FALSE(Check(0x11));
  }
}

TEST_F(KeyboardTest, CtrlBreakEmptiesTheBufferStoresZeroAndCallsInt1B) {
  int breaks = 0;
  m->SetVector(0x1B, m->AddHandler("test 1Bh", [&](Regs&) { ++breaks; }));
  PostKey(0x1E61);
  PostKey(0x3062);
  KeyEvent brk;
  brk.ctrlBreak = true;
  m->PostKey(brk);
  m->Poll();
  EXPECT_EQ(breaks, 1);
  EXPECT_TRUE(B(bda::kBreak) & 0x80);
  EXPECT_EQ(Read(), 0x0000);
  EXPECT_FALSE(Check());
}

TEST_F(KeyboardTest, InsertTogglesTheInsertStateAndShiftFlagsFollowTheKey) {
  PostKey(0x5200);  // Insert
  EXPECT_TRUE(B(bda::kKbdFlags) & 0x80);
  PostKey(0x52E0);  // grey Insert
  EXPECT_FALSE(B(bda::kKbdFlags) & 0x80);
  PostKey(0x5230, 0x02);  // Shift + keypad 0 types '0', no toggle
  EXPECT_FALSE(B(bda::kKbdFlags) & 0x80);
  EXPECT_EQ(B(bda::kKbdFlags) & 0x0F, 0x02);
  PostKey(0x2C1A, 0x04);  // Ctrl-Z
  EXPECT_EQ(Int(0x16, uint16_t(0x0200)).AL() & 0x0F, 0x04);
  EXPECT_EQ(Int(0x16, uint16_t(0x1200)).AH() & 0x01, 0x01);  // left Ctrl held
  PostKey(0x1E61);
  EXPECT_EQ(B(bda::kKbdFlags) & 0x0F, 0x00);
}

TEST_F(KeyboardTest, AReadWithNoKeyAndNoInputEndsTheSessionAndACheckReportsNothing) {
  EXPECT_FALSE(Check(0x01));
  EXPECT_FALSE(Check(0x11));
  EXPECT_THROW(Read(0x00), SessionEnd);
}

}  // namespace
}  // namespace pc::test
