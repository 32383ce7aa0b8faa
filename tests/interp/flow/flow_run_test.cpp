// FOR/NEXT, SELECT, parameters and GOTO run on code words assembled by hand,
// with test-only instructions for constants and counting.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <initializer_list>

#include "interp/engine/engine.h"
#include "interp/engine/far_block.h"
#include "interp/interp.h"
#include "tests/interp/support/fake_pc.h"

namespace {

using zel::engine::Engine;

constexpr uint16_t kStart = 277;
constexpr uint16_t kEnd = 0;
constexpr uint16_t kLong = 4;      // lo, hi: pushes a 32-bit integer
constexpr uint16_t kDouble = 3;    // four words: pushes a double
constexpr uint16_t kCount = 17;    // counts one pass (its own test handler)
constexpr uint16_t kPushRef = 18;  // offset, segment: pushes a far pointer (test handler)

struct Flow;
Flow* current = nullptr;

struct Flow : ::testing::Test {
  Flow() : m(zeltest::TestConfig()), fake(m), z(m) {
    z.life.RunTimeStartUp();
    z.heap.InitStringHeap();
    EXPECT_TRUE(z.engine.AllocInterpreterStack());
    for (unsigned c : {0u, 1u, 3u, 4u}) z.names.AppendName(c, "v");
    z.store.ResizeVariableAreas();
    code = zel::engine::FarAlloc(m, 0x1000);
    vars = zel::engine::FarAlloc(m, 0x40);
    current = this;
    Engine& e = z.engine;
    e.RegisterToken(kLong, [](Engine& en) {
      uint16_t lo = en.FetchWord();
      en.ops.PushLong(static_cast<int32_t>(uint32_t(lo) | uint32_t(en.FetchWord()) << 16));
    });
    e.RegisterToken(kDouble, [](Engine& en) {
      uint64_t b = 0;
      for (int i = 0; i < 4; ++i) b |= uint64_t(en.FetchWord()) << (16 * i);
      en.ops.PushRaw(b);
    });
    e.RegisterToken(kCount, [](Engine&) { ++current->count; });
    e.RegisterToken(kPushRef, [](Engine& en) {
      uint16_t off = en.FetchWord();
      en.ops.PushFar(pc::FarPtr(en.FetchWord(), off));
    });
  }

  uint16_t Emit(std::initializer_list<uint16_t> words) {
    uint16_t at = cursor;
    for (uint16_t w : words) {
      m.Mem().Write16(pc::FarPtr(code.seg, cursor), w);
      cursor = static_cast<uint16_t>(cursor + 2);
    }
    return at;
  }
  void EmitLong(int32_t v) { Emit({kLong, static_cast<uint16_t>(v), static_cast<uint16_t>(uint32_t(v) >> 16)}); }
  void EmitDouble(double d) {
    auto b = std::bit_cast<uint64_t>(d);
    Emit({kDouble, uint16_t(b), uint16_t(b >> 16), uint16_t(b >> 32), uint16_t(b >> 48)});
  }
  void Patch(uint16_t at, uint16_t v) { m.Mem().Write16(pc::FarPtr(code.seg, at), v); }
  int Run(uint16_t start) {
    try {
      z.engine.RunProgram(pc::FarPtr(code.seg, start));
    } catch (const zel::ErrorTrapJump& j) {
      return j.error;
    }
    return 0;
  }

  pc::Machine m;
  zeltest::FakePc fake;
  zel::Interp z;
  pc::FarPtr code, vars;
  uint16_t cursor = 0x10;
  int count = 0;
};

// The loop counts and the variable after the loop, for every integer type and
// the double loop, with the wrap-around and STEP 0 rules.
TEST_F(Flow, ForLoopPassesAndFinalValues) {
  enum Type { kL, kW, kB, kD };
  struct Case {
    Type type;
    unsigned form;  // 0 TO, 1 STEP, 2 DOWNTO
    double start, limit, step;
    int passes;
    double after;  // the variable after the loop
  };
  const Case cases[] = {
      {kL, 0, 1, 0, 0, 0, 1},
      {kL, 0, 5, 5, 0, 1, 6},
      {kL, 0, 2147483646, 2147483647, 0, 2, -2147483648.0},  // ends on the overflow
      {kL, 1, 10, 1, -3, 4, -2},
      {kL, 2, 3, 1, 0, 3, 0},
      {kL, 2, -2147483647, -2147483648.0, 0, 2, 2147483647},  // DOWNTO ends on the overflow
      {kW, 0, 32760, 32767, 0, 8, -32768},
      {kW, 2, -32767, -32768, 0, 2, 32767},
      {kW, 2, 1, 3, 0, 0, 1},
      {kW, 1, 1, 5, 0, 1, 1},                                 // STEP 0, start < limit: one pass
      {kB, 0, 250, 255, 0, 6, 0},
      {kB, 2, 3, 0, 0, 4, 255},
      {kB, 1, 3, 9, 0, 1, 3},                                 // STEP 0: ends after one pass
      {kB, 1, 0, 10, 4, 3, 12},
      {kD, 0, -1, -1, 0, 1, 0},
      {kD, 1, 5, 5, -1, 1, 4},
      {kD, 1, 0, 1, 0.25, 5, 1.25},
      {kD, 2, 1, 3, 0, 0, 1},
  };
  constexpr uint16_t kBase[] = {245, 257, 263, 269};
  constexpr unsigned kCategory[] = {1, 3, 4, 0};
  for (const Case& c : cases) {
    cursor = 0x10;
    count = 0;
    z.engine.control.SetTop(0);
    uint16_t start = Emit({kStart});
    auto value = [&](double v) {
      if (c.type == kD) {
        EmitDouble(v);
      } else {
        EmitLong(static_cast<int32_t>(v));
      }
    };
    value(c.start);
    value(c.limit);
    if (c.form == 1) value(c.step);
    uint16_t forOp = Emit({static_cast<uint16_t>(kBase[c.type] + c.form), 0, 0, 0});
    uint16_t body = Emit({kStart, kCount});
    uint16_t nextOp = Emit({static_cast<uint16_t>(kBase[c.type] + 3 + c.form), 0, 0, body});
    uint16_t after = Emit({kStart, kEnd});
    Patch(static_cast<uint16_t>(forOp + 6), after);
    (void)nextOp;
    ASSERT_EQ(Run(start), 0);
    EXPECT_EQ(count, c.passes) << c.type << " " << c.start << " " << c.limit;
    pc::FarPtr v = z.store.Area(kCategory[c.type]);
    pc::Memory& mem = m.Mem();
    double got = 0;
    switch (c.type) {
      case kL: got = static_cast<int32_t>(mem.Read32(v)); break;
      case kW: got = static_cast<int16_t>(mem.Read16(v)); break;
      case kB: got = mem.Read8(v); break;
      case kD: got = std::bit_cast<double>(uint64_t(mem.Read32(v)) | uint64_t(mem.Read32(v + 4)) << 32); break;
    }
    EXPECT_EQ(got, c.after) << c.type << " " << c.start << " " << c.limit;
    EXPECT_EQ(z.engine.control.Top(), 0);
  }
}

// SELECT with constants: ranges, open ranges, lists; no match and DEFAULT.
TEST_F(Flow, SelectRunsTheFirstMatchingCase) {
  struct Case {
    int32_t selector;
    int body;  // 1-3, 4 = DEFAULT
  };
  const Case cases[] = {{5, 2}, {6, 2}, {2, 1}, {100, 3}, {-7, 4}, {0, 4}};
  for (const Case& c : cases) {
    cursor = 0x10;
    int hit = 0;
    static int* out;
    out = &hit;
    z.engine.RegisterToken(19, [](Engine& en) { *out = static_cast<int>(en.FetchWord()); });
    uint16_t start = Emit({kStart});
    EmitLong(c.selector);
    uint16_t select = Emit({910, 0});
    // CASE 1 TO 4
    uint16_t case1 = Emit({904, 0});
    uint16_t list1 = cursor;
    EmitLong(1);
    Emit({905});
    EmitLong(4);
    uint16_t end1 = Emit({907, 0});
    Emit({19, 1});
    // CASE 5, 6
    uint16_t case2 = Emit({904, 0});
    uint16_t list2 = cursor;
    EmitLong(5);
    Emit({906});
    EmitLong(6);
    uint16_t end2 = Emit({907, 0});
    Emit({19, 2});
    // CASE 50 TO
    uint16_t case3 = Emit({904, 0});
    uint16_t list3 = cursor;
    EmitLong(50);
    Emit({905});
    uint16_t end3 = Emit({907, 0});
    Emit({19, 3});
    uint16_t def = Emit({911, 0});
    Emit({19, 4});
    uint16_t endSelect = Emit({912});
    Emit({kStart, kEnd});
    Patch(select + 2, list1);
    Patch(end1 + 2, list2);
    Patch(end2 + 2, list3);
    Patch(end3 + 2, def);
    for (uint16_t at : {case2, case3, def}) Patch(at + 2, endSelect);
    (void)case1;
    ASSERT_EQ(Run(start), 0);
    EXPECT_EQ(hit, c.body) << c.selector;
    EXPECT_EQ(z.engine.ops.Top(), 0);
  }
}

// A procedure with a % value parameter and a VAR # parameter; the parameter
// code stands last parameter first. The call converts 2.9 to 2, the VAR value
// is copied back at RETURN; wrong argument kinds raise 41, counts 42 and 43.
TEST_F(Flow, ParametersConvertAndVarIsWrittenBack) {
  pc::Memory& mem = m.Mem();
  pc::FarPtr x = vars;  // the caller's # variable
  auto setX = [&](double d) {
    auto b = std::bit_cast<uint64_t>(d);
    mem.Write32(x, uint32_t(b));
    mem.Write32(x + 4, uint32_t(b >> 32));
  };
  auto getX = [&] { return std::bit_cast<double>(uint64_t(mem.Read32(x)) | uint64_t(mem.Read32(x + 4)) << 32); };
  static int32_t seen;
  z.engine.RegisterToken(20, [](Engine& en) {
    // Notes the % parameter's slot (-20) and doubles the VAR slot (-14).
    pc::Memory& mm = en.Z().m.Mem();
    seen = static_cast<int32_t>(mm.Read32(en.control.At(static_cast<uint16_t>(en.control.Top() - 20))));
    pc::FarPtr slot = en.control.At(static_cast<uint16_t>(en.control.Top() - 14));
    double d = std::bit_cast<double>(uint64_t(mm.Read32(slot)) | uint64_t(mm.Read32(slot + 4)) << 32) * 2;
    auto b = std::bit_cast<uint64_t>(d);
    mm.Write32(slot, uint32_t(b));
    mm.Write32(slot + 4, uint32_t(b >> 32));
  });
  // PROCEDURE p(n%, VAR d): the code of VAR d (slot -14) first, then n% (-20).
  Emit({2, static_cast<uint16_t>(-20)});
  uint16_t proc = Emit({kStart, 853, 0, static_cast<uint16_t>(-14), 848, 0, static_cast<uint16_t>(-20), kStart, 20,
                        kStart, 573});
  // The procedure table entry 0 names it.
  z.names.AppendName(12, "p");
  z.store.ResizeVariableAreas();
  mem.WriteFar(z.store.Area(12), pc::FarPtr(code.seg, proc));
  struct Case {
    double value;      // the % argument
    int16_t varCode;   // type code after the VAR argument
    uint16_t argc;
    int error;
    int32_t seen;
  };
  const Case cases[] = {
      {2.9, 0, 2, 0, 2}, {-2.9, 0, 2, 0, -2}, {3e10, 0, 2, 2, 0}, {1, 1, 2, 41, 0}, {1, 0, 3, 42, 0}, {1, 0, 1, 43, 0},
  };
  for (const Case& c : cases) {
    setX(1.5);
    seen = 0;
    cursor = 0x100;
    uint16_t start = Emit({kStart});
    EmitDouble(c.value);
    EmitLong(-1);
    Emit({kPushRef, x.off, x.seg});
    EmitLong(c.varCode);
    Emit({570, 0, c.argc, kStart, kEnd});
    EXPECT_EQ(Run(start), c.error) << c.value;
    if (c.error == 0) {
      EXPECT_EQ(seen, c.seen);
      EXPECT_EQ(getX(), 3.0);
      EXPECT_EQ(z.engine.control.Top(), 0);
    }
  }
}

// GOTO out of a FOR loop inside a procedure drops that loop's frame, so the
// locals keep their place; a GOTO into a loop that is not open raises 89.
TEST_F(Flow, GotoLeavesLoopFramesByTheLabelsLoopSize) {
  pc::Memory& mem = m.Mem();
  z.names.AppendName(21, "out");
  z.names.AppendName(21, "in");
  z.names.AppendName(12, "p");
  z.store.ResizeVariableAreas();
  static uint16_t topAtLabel;
  z.engine.RegisterToken(21, [](Engine& en) { topAtLabel = en.control.Top(); });
  // PROCEDURE p: one % local (6 bytes); FOR over the global v% 1 TO 3 { GOTO out } ; out: note top; RETURN
  Emit({0, static_cast<uint16_t>(-6)});
  uint16_t proc = Emit({kStart, 792, 0, static_cast<uint16_t>(-6)});
  EmitLong(1);
  EmitLong(3);
  uint16_t forOp = Emit({245, 0, 0, 0});
  uint16_t body = Emit({kStart, 999, 0});
  uint16_t next = Emit({248, 0, 0, body});
  uint16_t label = Emit({kStart, 21, kStart, 573});
  Patch(forOp + 6, static_cast<uint16_t>(next + 8));
  pc::FarPtr outEntry = z.store.Area(21);
  mem.WriteFar(outEntry, pc::FarPtr(code.seg, label));
  mem.Write16(outEntry + 12, 0);  // no loop open at the label
  mem.WriteFar(z.store.Area(12), pc::FarPtr(code.seg, proc));
  uint16_t start = Emit({kStart, 570, 0, 0, kStart, kEnd});
  ASSERT_EQ(Run(start), 0);
  EXPECT_EQ(topAtLabel, 6 + 6);  // ReturnFrame and the local, no LoopFrame
  EXPECT_EQ(z.engine.control.Top(), 0);

  // A label recorded inside a loop (loop size -6) reached from outside it.
  mem.Write16(outEntry + 12, static_cast<uint16_t>(-6));
  uint16_t bad = Emit({kStart, 999, 0, kStart, kEnd});
  mem.WriteFar(outEntry, pc::FarPtr(code.seg, label));
  EXPECT_EQ(Run(bad), 89);
}

}  // namespace
