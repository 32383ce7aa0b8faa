// The random generators, the register image with INTR, CALL, C: and P:, the
// keyboard functions and the DOS memory blocks, run in-process: lines compiled
// by the checker, run by the engine over the test DOS, results read from the
// variables; the checker's code for CALL, KEYGET and RANDOMIZE.
#include <gtest/gtest.h>

#include <stdlib.h>  // erand48, the published 48-bit generator

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "interp/engine/engine.h"
#include "interp/engine/far_block.h"
#include "interp/engine/system_calls.h"
#include "interp/interp.h"
#include "interp/store/checker.h"
#include "tests/interp/support/checked_run.h"
#include "tests/interp/support/checker_fixture.h"
#include "tests/interp/support/fake_pc.h"
#include "tests/interp/support/variables.h"

namespace {

// Every line must give code; each run checks its lines afresh and makes the
// variable areas again.
struct SystemRun : zeltest::CheckedRun {
  SystemRun() { requireCode = true; }

  // Runs the lines; the error number the run ended with (0: none).
  int Run(const std::vector<std::string>& lines) {
    words.clear();
    for (const std::string& text : lines) Line(text);
    z.store.ResizeVariableAreas();
    resized = true;
    WriteCode(words);
    return RunCode();
  }
  static std::string Address(pc::FarPtr p) { return std::to_string(static_cast<int32_t>(p.ToDword())); }
};

// --- the generators ------------------------------------------------------------------

TEST(Generators, RndIsThePublished48BitGenerator) {
  zel::engine::SystemState s;
  unsigned short x[3] = {0x330E, 0, 0};  // the initial state, low word first
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(zel::engine::NextRnd(s), erand48(x)) << i;
  s.rnd = 0xFFFFFFFFFFFFu;
  x[0] = x[1] = x[2] = 0xFFFF;
  for (int i = 0; i < 100; ++i) ASSERT_EQ(zel::engine::NextRnd(s), erand48(x)) << i;
}

TEST(Generators, RandScalesTheHighWordOfThe32BitState) {
  zel::engine::SystemState s;
  // From 14Dh: 333 x 1103515245 + 12345 = 367470588930 = 8EF43402h (mod 2^32),
  // high word 8EF4h = 36596; 36596 x 1000 / 65536 = 558.
  EXPECT_EQ(zel::engine::NextRand(s, 1000), 558);
  EXPECT_EQ(s.rand, 0x8EF43402u);
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(zel::engine::NextRand(s, 1), 0);
    EXPECT_EQ(zel::engine::NextRand(s, 0), 0);
    EXPECT_LT(zel::engine::NextRand(s, 6), 6);
  }
}

TEST_F(SystemRun, RandomizeGivesRepeatableSequences) {
  const std::vector<std::string> prog = {"RANDOMIZE 1", "a#=RND", "b#=RND(7)", "c%=RAND(100)", "d%=RAND(1)",
                                         "e%=RAND(0)", "f%=RAND(65535)"};
  ASSERT_EQ(Run(prog), 0);
  // The RND state after RANDOMIZE 1 holds the seed's low word in bits 47-32.
  unsigned short x[3] = {0, 0, 1};
  EXPECT_EQ(v.Double("a#"), erand48(x));
  EXPECT_EQ(v.Double("b#"), erand48(x));  // the argument of RND is not used
  // RAND state 1: 1 x 41C64E6Dh + 3039h = 41C67EA6h; high word 41C6h = 16838.
  EXPECT_EQ(v.Long("c%"), 16838 * 100 / 65536);
  EXPECT_EQ(v.Long("d%"), 0);
  EXPECT_EQ(v.Long("e%"), 0);
  const double a = v.Double("a#");
  const int32_t f = v.Long("f%");
  ASSERT_EQ(Run(prog), 0);
  EXPECT_EQ(v.Double("a#"), a);
  EXPECT_EQ(v.Long("f%"), f);
}

TEST_F(SystemRun, RandomizeZeroAndEveryRunSeedFromTheTickCount) {
  auto firstRand = [&](uint32_t ticks, bool withRandomize) {
    m.Mem().Write32(0x46C, ticks);
    std::vector<std::string> prog = {"r%=RAND(65535)"};
    if (withRandomize) prog.insert(prog.begin(), "RANDOMIZE 0");
    EXPECT_EQ(Run(prog), 0);
    return v.Long("r%");
  };
  // Seed s gives the RAND state s: the first value is the high word of
  // s x 41C64E6Dh + 3039h, scaled.
  auto expected = [](uint32_t s) {
    const uint32_t next = s * 0x41C64E6Du + 0x3039u;
    return static_cast<int32_t>(((next >> 16) * 65535u) >> 16);
  };
  for (uint32_t ticks : {0x0000u, 0x1234u, 0x000FFFFFu}) {
    EXPECT_EQ(firstRand(ticks, true), expected(ticks)) << ticks;
    EXPECT_EQ(firstRand(ticks, false), expected(ticks)) << ticks;
  }
  const int32_t at100 = firstRand(100, true);
  EXPECT_NE(firstRand(200, true), at100);
  EXPECT_EQ(z.sys.rnd, (uint64_t{200} << 32));
}

// --- the register image ------------------------------------------------------------------

TEST_F(SystemRun, RegisterPartsShareTheirSlots) {
  ASSERT_EQ(Run({"_AX=&H1234", "_AH=2", "a%=_AX", "b%=_AL", "c%=_AH", "_EBX=-1", "_BL=0", "d%=_BX", "e%=_EBX",
                 "_ECX=&H12345678", "_CX=1", "f%=_ECX", "_DS=&H8001", "g%=_DS", "_EFL=&H40002", "_FL=1", "h%=_EFL"}),
            0);
  EXPECT_EQ(v.Long("a%"), 0x0234);
  EXPECT_EQ(v.Long("b%"), 0x34);
  EXPECT_EQ(v.Long("c%"), 2);
  EXPECT_EQ(v.Long("d%"), 0xFF00);  // 16-bit reads have no sign
  EXPECT_EQ(v.Long("e%"), -256);
  EXPECT_EQ(v.Long("f%"), 0x12340001);
  EXPECT_EQ(v.Long("g%"), 0x8001);
  EXPECT_EQ(v.Long("h%"), 0x40001);
}

TEST_F(SystemRun, IntrLoadsAndStoresTheImage) {
  pc::Regs seen;
  m.SetVector(0x60, m.AddHandler("test service", [&](pc::Regs& r) {
    seen = r;
    r.SetAX(0xBEEF);
    r.ebx = 0xAAAA0001;  // only the low half reaches the image
    r.SetCX(2);
    r.SetDX(3);
    r.SetSI(4);
    r.SetDI(5);
    r.SetBP(6);
    r.ds = 0x1111;
    r.es = 0x2222;
    r.SetCarry(true);
  }));
  ASSERT_EQ(Run({"_EAX=&H7FFF0102", "_BX=7", "_CX=8", "_DX=9", "_SI=10", "_DI=11", "_BP=12", "_DS=&H3000",
                 "_ES=&H4000", "r%=INTR(&H160)", "a%=_EAX", "b%=_EBX", "c%=_CX", "d%=_DX", "s%=_SI", "i%=_DI",
                 "p%=_BP", "x%=_DS", "y%=_ES", "f%=_FL AND 1", "q%=_SS", "k%=_SP"}),
            0);
  // In: the 16-bit parts of AX ... BP, DS, ES; the engine's stack.
  EXPECT_EQ(seen.eax, 0x0102u);
  EXPECT_EQ(seen.BX(), 7);
  EXPECT_EQ(seen.CX(), 8);
  EXPECT_EQ(seen.DX(), 9);
  EXPECT_EQ(seen.SI(), 10);
  EXPECT_EQ(seen.DI(), 11);
  EXPECT_EQ(seen.BP(), 12);
  EXPECT_EQ(seen.ds, 0x3000);
  EXPECT_EQ(seen.es, 0x4000);
  EXPECT_EQ(seen.ss, z.engine.StackSegment());
  EXPECT_EQ(seen.SP(), z.engine.InitialStackPointer());
  // Out: the result is AX without sign; the registers in the image.
  EXPECT_EQ(v.Long("r%"), 0xBEEF);
  EXPECT_EQ(v.Long("a%"), 0x7FFFBEEF);
  EXPECT_EQ(v.Long("b%"), 1);
  EXPECT_EQ(v.Long("c%"), 2);
  EXPECT_EQ(v.Long("d%"), 3);
  EXPECT_EQ(v.Long("s%"), 4);
  EXPECT_EQ(v.Long("i%"), 5);
  EXPECT_EQ(v.Long("p%"), 6);
  EXPECT_EQ(v.Long("x%"), 0x1111);
  EXPECT_EQ(v.Long("y%"), 0x2222);
  EXPECT_EQ(v.Long("f%"), 1);
  EXPECT_EQ(v.Long("q%"), z.engine.StackSegment());
  EXPECT_EQ(v.Long("k%"), z.engine.InitialStackPointer());
}

TEST_F(SystemRun, IntrRegisterListAndTheDosVersion) {
  fake.dosMajor = 5;
  ASSERT_EQ(Run({"v%=INTR(&H21,_AH=&H30,_BX=0)", "a%=_AL"}), 0);
  EXPECT_EQ(v.Long("v%"), 5);
  EXPECT_EQ(v.Long("a%"), 5);
}

TEST_F(SystemRun, CallRunsTheRoutineWithTheImage) {
  pc::Regs seen;
  std::vector<uint16_t> stack;
  const pc::FarPtr routine = m.AddHandler("test routine", [&](pc::Regs& r) {
    seen = r;
    for (uint16_t i = 0; i < 2; ++i) stack.push_back(m.Mem().Read16(pc::FarPtr(r.ss, uint16_t(r.SP() + 2 * i))));
    r.SetBX(0x5A5A);
    r.es = 0x0123;
  });
  ASSERT_EQ(Run({"a%=" + Address(routine), "_AX=1", "CALL a%(_CX=3,_DX=4)", "b%=_BX", "e%=_ES", "k%=_SP",
                 "_BX=9", "CALL a%", "c%=_BX"}),
            0);
  EXPECT_EQ(seen.AX(), 1);
  EXPECT_EQ(seen.CX(), 3);
  EXPECT_EQ(seen.DX(), 4);
  EXPECT_EQ(seen.cs, routine.seg);
  // A far call: the return address lies at SS:SP; it is gone afterwards.
  EXPECT_EQ(seen.SP(), z.engine.InitialStackPointer() - 4);
  ASSERT_EQ(stack.size(), 4u);
  EXPECT_EQ(pc::FarPtr(stack[1], stack[0]), pc::Machine::kIretStub);
  EXPECT_EQ(v.Long("b%"), 0x5A5A);
  EXPECT_EQ(v.Long("e%"), 0x0123);
  EXPECT_EQ(v.Long("k%"), z.engine.InitialStackPointer());
  EXPECT_EQ(v.Long("c%"), 0x5A5A);  // "CALL a%": the variable's value, no register list
}

TEST_F(SystemRun, RoutineCallsPushTheirArgumentsInBothOrders) {
  std::vector<uint16_t> args;
  const pc::FarPtr routine = m.AddHandler("test routine", [&](pc::Regs& r) {
    args.clear();
    // Above the return address: the argument words.
    for (uint16_t i = 0; i < 4; ++i) args.push_back(m.Mem().Read16(pc::FarPtr(r.ss, uint16_t(r.SP() + 4 + 2 * i))));
    r.SetDX(static_cast<uint16_t>(args[0] + 0x1000));
    r.SetAX(args[3]);
  });
  ASSERT_EQ(Run({"a%=" + Address(routine), "c%=C:a%(1,L:305419896,3)"}), 0);
  EXPECT_EQ(args, (std::vector<uint16_t>{1, 0x5678, 0x1234, 3}));
  EXPECT_EQ(v.Long("c%"), 0x10010003);  // DX:AX
  ASSERT_EQ(Run({"a%=" + Address(routine), "p%=P:a%(1,L:305419896,3)", "k%=_SP"}), 0);
  // Pascal order: the last argument lowest, a double word still low word first.
  EXPECT_EQ(args, (std::vector<uint16_t>{3, 0x5678, 0x1234, 1}));
  EXPECT_EQ(v.Long("p%"), 0x10030001);
  // No arguments at all, and the address written as an expression.
  ASSERT_EQ(Run({"n%=C:" + Address(routine) + "()"}), 0);
}

// --- keyboard ---------------------------------------------------------------------------------

TEST_F(SystemRun, KeygetAndKeytestGiveScanAndCharacter) {
  fake.keys = {0x1E61, 0x3B00};
  const int idleBefore = fake.idleCalls;
  ASSERT_EQ(Run({"KEYGET k%", "KEYTEST t%", "KEYTEST u%"}), 0);
  EXPECT_EQ(v.Long("k%"), 0x1E61);
  EXPECT_EQ(v.Long("t%"), 0x3B00);
  EXPECT_EQ(v.Long("u%"), 0);
  EXPECT_EQ(fake.idleCalls - idleBefore, 6);  // each gives up the processor once (28h and 2Fh)
  fake.keys = {0x011B};
  ASSERT_EQ(Run({"KEYGET w"}), 0);
  EXPECT_EQ(v.Double("w"), 0x011B);
}

// --- DOS memory blocks --------------------------------------------------------------------------

TEST_F(SystemRun, MallocMfreeMshrink) {
  ASSERT_EQ(Run({"f%=MALLOC(-1)", "a%=MALLOC(100)", "s%=MSHRINK(a%,64)", "t%=MSHRINK(a%,&H7FFFFFFF)",
                 "g%=MALLOC(-1)", "r%=MFREE(a%)"}),
            0);
  const int32_t largest = v.Long("f%");
  EXPECT_GT(largest, 0);
  EXPECT_EQ(largest % 16, 0);
  const auto seg = static_cast<uint16_t>(static_cast<uint32_t>(v.Long("a%")) >> 16);
  EXPECT_EQ(v.Long("a%") & 0xFFFF, 0);
  EXPECT_NE(seg, 0);
  EXPECT_EQ(static_cast<uint32_t>(v.Long("s%")) >> 16, 0u);       // success
  EXPECT_EQ(static_cast<uint32_t>(v.Long("t%")) >> 16, 0xFFFFu);  // failure
  EXPECT_EQ(v.Long("t%") & 0xFFFF, 8);
  EXPECT_FALSE(fake.Blocks().count(seg));
  // Allocation trace: 100 bytes are 7 paragraphs, 64 bytes shrink to 4.
  bool asked = false, shrunk = false;
  for (const std::string& t : fake.trace) {
    asked |= t == "48 0007";
    shrunk |= t.rfind("4A", 0) == 0 && t.substr(t.size() - 4) == "0004";
  }
  EXPECT_TRUE(asked);
  EXPECT_TRUE(shrunk);
  // MFREE of what is no block raises -9; too big a request -8.
  EXPECT_EQ(Run({"r%=MFREE(&H12340000)"}), -9);
  EXPECT_EQ(Run({"a%=MALLOC(700000)"}), -8);
  EXPECT_EQ(Run({"a%=MALLOC(&H7FFFFFFF)"}), -8);
}

}  // namespace

// --- the checker's code ------------------------------------------------------------------

namespace checkertest {
namespace {

class MachineCheckerTest : public CheckerTest {};

TEST_F(MachineCheckerTest, StatementsCompileToTheirTokens) {
  {
    Reset();
    auto o = Check("RANDOMIZE 5");
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.code, (std::vector<uint16_t>{3, 0, 0, 0, 0x4014, 1, 1032}));  // 5.0, to integer
  }
  {
    Reset();
    auto o = Check("CALL 100");
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.code.back(), 923);
  }
  {
    Reset();
    auto o = Check("CALL a%(_AX=1,_BX=2)");
    ASSERT_TRUE(o.ok) << o.furthest;
    ASSERT_GE(o.code.size(), 4u);
    EXPECT_EQ(o.code[0], 89);
    EXPECT_EQ(o.code.back(), 923);
    EXPECT_EQ(std::count(o.code.begin(), o.code.end(), 328), 1);
    EXPECT_EQ(std::count(o.code.begin(), o.code.end(), 329), 1);
  }
  {
    Reset();
    auto o = Check("KEYGET k%");
    ASSERT_TRUE(o.ok);
    ASSERT_EQ(o.code.size(), 4u);
    EXPECT_EQ(o.code[0], 945);
    EXPECT_EQ(o.code[1], 36);
  }
  {
    Reset();
    auto o = Check("KEYTEST k");
    ASSERT_TRUE(o.ok);
    ASSERT_EQ(o.code.size(), 5u);
    EXPECT_EQ(o.code[0], 946);
    EXPECT_EQ(o.code[1], 2);  // a # target: converted, then stored
    EXPECT_EQ(o.code[2], 159);
  }
  zel::store::CheckerOptions strict;
  strict.acceptUnbuiltStatements = false;
  for (const char* bad : {"KEYGET", "KEYGET 5", "KEYGET a$", "CALL a%(_AX)", "CALL", "RANDOMIZE"}) {
    Reset();
    EXPECT_FALSE(Check(bad, strict).ok) << bad;
  }
}

}  // namespace
}  // namespace checkertest
