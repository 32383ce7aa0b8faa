// The engine's fast paths give the same answers as pc::Memory: code read
// through the code window across segments, jumps, offset wrap and edits
// between runs, variable values through the RAM window at segment ends, in
// upper memory and outside plain RAM, the statement-start word done inside
// the dispatch loop, the words beyond the handlers, and the inline
// long-to-double entry.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "interp/engine/engine.h"
#include "interp/engine/far_block.h"
#include "interp/engine/float_core.h"
#include "interp/interp.h"
#include "interp/traps.h"
#include "tests/interp/support/fake_pc.h"

namespace {

using zel::engine::Engine;

// Test-only instructions on token numbers these tests run nothing else on.
constexpr uint16_t kEnd = 0;
constexpr uint16_t kNote = 1;     // one operand: appended to the fixture's notes
constexpr uint16_t kFarJump = 2;  // offset, segment: continues there
constexpr uint16_t kNear = 3;     // offset: continues there in the same segment

struct Fixture;
Fixture* current = nullptr;

struct Fixture : ::testing::Test {
  Fixture() : m(zeltest::TestConfig()), fake(m), z(m) {
    z.life.RunTimeStartUp();
    z.heap.InitStringHeap();
    EXPECT_TRUE(z.engine.AllocInterpreterStack());
    current = this;
    Engine& e = z.engine;
    e.RegisterToken(kNote, [](Engine& en) { current->notes.push_back(en.FetchWord()); });
    e.RegisterToken(kFarJump, [](Engine& en) {
      const uint16_t off = en.FetchWord();
      const uint16_t seg = en.FetchWord();
      en.Jump(pc::FarPtr(seg, off));
    });
    e.RegisterToken(kNear, [](Engine& en) { en.JumpWithin(en.FetchWord()); });
  }
  // Writes words at p and returns the pointer behind them.
  pc::FarPtr Put(pc::FarPtr p, std::vector<uint16_t> words) {
    for (uint16_t w : words) {
      m.Mem().Write16(p, w);
      p.off = static_cast<uint16_t>(p.off + 2);
    }
    return p;
  }
  uint16_t HandlerWord(uint16_t token) const { return z.engine.HandlerWordOfToken(token); }

  pc::Machine m;
  zeltest::FakePc fake;
  zel::Interp z;
  std::vector<uint16_t> notes;
};

TEST_F(Fixture, JumpsBetweenBlocksReadEachBlocksOwnWords) {
  pc::FarPtr a = zel::engine::FarAlloc(m, 0x100);
  pc::FarPtr b = zel::engine::FarAlloc(m, 0x100);
  const uint16_t note = HandlerWord(kNote), far = HandlerWord(kFarJump), near = HandlerWord(kNear);
  // a: note 1, jump to b; b: note 2, jump back to a+0x40; a+0x40: note 3, a
  // near jump to a+0x60: note 4, end.
  Put(a, {note, 1, far, b.off, b.seg});
  Put(b, {note, 2, far, static_cast<uint16_t>(a.off + 0x40), a.seg});
  Put(a + 0x40, {note, 3, near, static_cast<uint16_t>(a.off + 0x60)});
  Put(a + 0x60, {note, 4, HandlerWord(kEnd)});
  z.engine.RunProgram(a);
  EXPECT_EQ(notes, (std::vector<uint16_t>{1, 2, 3, 4}));
}

// The dispatch table ends with the handler words: the last one runs its own
// handler, every word beyond them the damaged-code one (error 126).
TEST_F(Fixture, EveryWordBeyondTheHandlersIsDamagedCode) {
  using zel::engine::kHandlerWords;
  pc::FarPtr a = zel::engine::FarAlloc(m, 0x100);
  const uint16_t note = HandlerWord(kNote);
  z.engine.RegisterHandler(kHandlerWords - 1, [](Engine& en) { current->notes.push_back(en.FetchWord() + 1); });
  Put(a, {note, 1, kHandlerWords - 1, 2, HandlerWord(kEnd)});
  z.engine.RunProgram(a);
  EXPECT_EQ(notes, (std::vector<uint16_t>{1, 3}));
  for (const uint16_t w : {kHandlerWords, uint16_t(kHandlerWords + 1), uint16_t(0x8000), uint16_t(0xFFFF)}) {
    notes.clear();
    Put(a, {note, 1, w, note, 2, HandlerWord(kEnd)});
    int error = 0;
    try {
      z.engine.RunProgram(a);
    } catch (const zel::ErrorTrapJump& j) {
      error = j.error;
    }
    EXPECT_EQ(error, 126) << w;
    EXPECT_EQ(notes, (std::vector<uint16_t>{1})) << w;
  }
}

TEST_F(Fixture, CodeChangedBetweenRunsIsReadAnew) {
  pc::FarPtr a = zel::engine::FarAlloc(m, 0x100);
  const uint16_t note = HandlerWord(kNote);
  Put(a, {note, 7, HandlerWord(kEnd)});
  z.engine.RunProgram(a);
  // The same block edited, then another block run at the same offsets first.
  Put(a, {note, 8, note, 9, HandlerWord(kEnd)});
  pc::FarPtr b = zel::engine::FarAlloc(m, 0x100);
  Put(b, {note, 5, HandlerWord(kEnd)});
  z.engine.RunProgram(b);
  z.engine.RunProgram(a);
  EXPECT_EQ(notes, (std::vector<uint16_t>{7, 5, 8, 9}));
}

TEST_F(Fixture, CodeAtTheSegmentEndWrapsToOffsetZero) {
  // A block of 64 KB + 16: its segment's offsets FFFC..FFFF and 0000.. all lie in it.
  pc::FarPtr big = zel::engine::FarAlloc(m, 0x10010);
  ASSERT_FALSE(big.IsNull());
  const auto seg = static_cast<uint16_t>(big.seg + 1);  // offset 0 one paragraph in
  const uint16_t note = HandlerWord(kNote);
  // note at FFFC with its operand at FFFE; the next word at 0000 of the same segment.
  Put(pc::FarPtr(seg, 0xFFFC), {note, 0x1234});
  Put(pc::FarPtr(seg, 0), {note, 0x5678, HandlerWord(kEnd)});
  z.engine.RunProgram(pc::FarPtr(seg, 0xFFFC));
  EXPECT_EQ(notes, (std::vector<uint16_t>{0x1234, 0x5678}));
}

TEST_F(Fixture, ValuesThroughTheRamWindowMatchMemory) {
  pc::FarPtr a = zel::engine::FarAlloc(m, 0x20);
  Put(a, {HandlerWord(kEnd)});
  z.engine.RunProgram(a);  // takes the windows
  Engine& e = z.engine;
  pc::Memory& mem = m.Mem();
  // Plain conventional memory.
  pc::FarPtr v = zel::engine::FarAlloc(m, 0x20);
  e.WriteData<uint64_t>(v, 0x0102030405060708ull);
  EXPECT_EQ(mem.Read64(v), 0x0102030405060708ull);
  mem.Write32(v + 8, 0xCAFEF00Du);
  EXPECT_EQ(e.ReadData<uint32_t>(v + 8), 0xCAFEF00Du);
  // A long at offset FFFE wraps inside its segment: bytes at FFFE, FFFF, 0, 1.
  pc::FarPtr big = zel::engine::FarAlloc(m, 0x10010);
  ASSERT_FALSE(big.IsNull());
  const auto seg = static_cast<uint16_t>(big.seg + 1);
  e.WriteData<uint32_t>(pc::FarPtr(seg, 0xFFFE), 0x44332211u);
  EXPECT_EQ(mem.Read8(pc::FarPtr(seg, 0xFFFE)), 0x11);
  EXPECT_EQ(mem.Read8(pc::FarPtr(seg, 0xFFFF)), 0x22);
  EXPECT_EQ(mem.Read8(pc::FarPtr(seg, 0)), 0x33);
  EXPECT_EQ(mem.Read8(pc::FarPtr(seg, 1)), 0x44);
  EXPECT_EQ(e.ReadData<uint32_t>(pc::FarPtr(seg, 0xFFFE)), 0x44332211u);
  // Text video memory (a device window on some adapters) goes through Memory.
  const pc::FarPtr text(0xB800, 0x10);
  e.WriteData<uint16_t>(text, 0x1741);
  EXPECT_EQ(mem.Read16(text), 0x1741);
  EXPECT_EQ(e.ReadData<uint16_t>(text), 0x1741);
  // The last word below the video windows.
  const pc::FarPtr top(0x9FFF, 0x000E);
  const uint16_t saved = mem.Read16(top);
  e.WriteData<uint16_t>(top, 0xBEEF);
  EXPECT_EQ(mem.Read16(top), 0xBEEF);
  EXPECT_EQ(e.ReadData<uint16_t>(top), 0xBEEF);
  mem.Write16(top, saved);
}

// A page of upper memory answered by a device: every write is recorded.
struct RecordingDevice : pc::MemoryDevice {
  uint8_t Read8(uint32_t linear) override { return bytes[linear]; }
  void Write8(uint32_t linear, uint8_t value) override { bytes[linear] = value; }
  std::map<uint32_t, uint8_t> bytes;
};

TEST_F(Fixture, ValuesInUpperMemoryGoThroughTheWindowOnlyWherePlainRamIs) {
  pc::Memory& mem = m.Mem();
  RecordingDevice device;
  // C800-CFFF plain RAM, D000 a device page, D100 on plain RAM again.
  mem.MapDevice(0xD0000u, pc::Memory::kPageSize, &device);
  pc::FarPtr a = zel::engine::FarAlloc(m, 0x20);
  Put(a, {HandlerWord(kEnd)});
  z.engine.RunProgram(a);  // takes the windows
  Engine& e = z.engine;
  const pc::FarPtr low(0xC800, 0x0010);
  e.WriteData<uint32_t>(low, 0x89ABCDEFu);
  EXPECT_EQ(mem.Read32(low), 0x89ABCDEFu);
  const pc::FarPtr last(0xCFFF, 0x000C);  // the last long before the device page
  mem.Write32(last, 0x01020304u);
  EXPECT_EQ(e.ReadData<uint32_t>(last), 0x01020304u);
  // A long across into the device page, and one inside it.
  e.WriteData<uint32_t>(pc::FarPtr(0xCFFF, 0x000E), 0xA4A3A2A1u);
  EXPECT_EQ(device.bytes[0xD0000u], 0xA3);
  EXPECT_EQ(device.bytes[0xD0001u], 0xA4);
  e.WriteData<uint16_t>(pc::FarPtr(0xD000, 0x0100), 0x5A5Bu);
  EXPECT_EQ(device.bytes[0xD0100u], 0x5B);
  EXPECT_EQ(device.bytes[0xD0101u], 0x5A);
  device.bytes[0xD0200u] = 0x77;
  EXPECT_EQ(e.ReadData<uint8_t>(pc::FarPtr(0xD000, 0x0200)), 0x77);
  // Beyond the device page and up to the EMS page frame: the same bytes as memory.
  for (const pc::FarPtr p : {pc::FarPtr(0xD100, 0), pc::FarPtr(0xDFFF, 0x0008), pc::FarPtr(0xDFFF, 0x000C)}) {
    e.WriteData<uint32_t>(p, 0x600DCAFEu);
    EXPECT_EQ(mem.Read32(p), 0x600DCAFEu);
  }
  mem.MapRam(0xD0000u, pc::Memory::kPageSize);
}

TEST_F(Fixture, TheStatementStartWordRecordsItsStatementAndYieldsToAnotherHandler) {
  const uint16_t start = HandlerWord(zel::engine::kStatementStartToken);
  const uint16_t note = HandlerWord(kNote);
  // A note handler that records the current statement's offset too.
  z.engine.RegisterToken(kNote, [](Engine& en) {
    current->notes.push_back(en.FetchWord());
    current->notes.push_back(en.CurrentStatement().off);
  });
  pc::FarPtr a = zel::engine::FarAlloc(m, 0x40);
  Put(a, {start, note, 1, start, note, 2, HandlerWord(kEnd)});
  z.engine.RunProgram(a);
  EXPECT_EQ(notes, (std::vector<uint16_t>{1, static_cast<uint16_t>(a.off + 2), 2, static_cast<uint16_t>(a.off + 8)}));
  // A handler of its own for the word replaces the engine's.
  notes.clear();
  z.engine.RegisterToken(zel::engine::kStatementStartToken, [](Engine&) { current->notes.push_back(99); });
  z.engine.RunProgram(a);
  EXPECT_EQ(notes, (std::vector<uint16_t>{99, 1, static_cast<uint16_t>(a.off), 99, 2, static_cast<uint16_t>(a.off)}));
}

TEST(LongToDoubleEntry, GivesTheSoftwareFormsBits) {
  for (int32_t n : {0, 1, -1, 2, -2, 3, 1023, -65536, 123456789, -123456789, INT32_MAX, INT32_MIN, INT32_MIN + 1})
    EXPECT_EQ(zel::engine::LongToDouble(n), zel::engine::soft::LongToDouble(n)) << n;
}

}  // namespace
