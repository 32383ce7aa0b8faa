// The small DOS services: vectors, version, the multiplex and idle interrupts,
// the extended error, the list of lists and the strategy word.
#include <gtest/gtest.h>

#include "tests/pc/dos_core/dos_test_util.h"

namespace pc::dostest {
namespace {

TEST(Services, SetAndGetVector) {
  Machine m(TestConfig());
  int calls = 0;
  FarPtr h = m.AddHandler("test 60h", [&](Regs& r) {
    ++calls;
    r.SetBX(0xBEEF);
  });
  Dos21(m, 0x2560, 0, 0, h.off, 0, h.seg);
  EXPECT_EQ(m.GetVector(0x60), h);
  Regs got = Dos21(m, 0x3560);
  EXPECT_EQ(got.es, h.seg);
  EXPECT_EQ(got.BX(), h.off);
  Regs r;
  m.Int(0x60, r);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(r.BX(), 0xBEEF);
  // What 35h reports for 21h is DOS itself: calling it there works.
  got = Dos21(m, 0x3521);
  Regs v;
  v.SetAH(0x30);
  m.CallFar(FarPtr(got.es, got.BX()), v);
  EXPECT_EQ(v.AL(), 6);
  // Vectors set to an arbitrary far pointer read back unchanged.
  Dos21(m, 0x25F0, 0, 0, 0x1234, 0, 0xABCD);
  got = Dos21(m, 0x35F0);
  EXPECT_EQ(got.es, 0xABCD);
  EXPECT_EQ(got.BX(), 0x1234);
}

TEST(Services, VersionAndTrueVersion) {
  Machine m(TestConfig());
  Regs r = Dos21(m, 0x3000, 0x1234, 0x5678);
  EXPECT_EQ(r.AL(), 6);
  EXPECT_EQ(r.AH(), 22);
  EXPECT_EQ(r.BL(), 0);
  EXPECT_EQ(r.CX(), 0);
  r = Dos21(m, 0x3306);
  EXPECT_EQ(r.BL(), 6);
  EXPECT_EQ(r.BH(), 22);
  EXPECT_EQ(Dos21(m, 0x3305).DL(), 3);
}

TEST(Services, MultiplexAndIdle) {
  Machine m(TestConfig());
  struct Row {
    uint16_t ax;
    uint16_t axAfter;
    bool idles;
  };
  const Row rows[] = {
      {0x1680, 0x1600, true},   // idle call: AL=0
      {0x1000, 0x10FF, false},  // file sharing installed
      {0x4300, 0x4300, false},  // no extended memory manager
      {0x1234, 0x1234, false},  // anything else: unchanged
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << std::hex << row.ax);
    uint64_t before = m.TicksSinceBoot();
    Regs r;
    r.SetAX(row.ax);
    r.SetBX(0x5555);
    m.Int(0x2F, r);
    m.Poll();
    EXPECT_EQ(r.AX(), row.axAfter);
    EXPECT_EQ(r.BX(), 0x5555);
    EXPECT_EQ(m.TicksSinceBoot() > before, row.idles);
  }
  uint64_t before = m.TicksSinceBoot();
  Regs r;
  m.Int(0x28, r);
  m.Poll();
  EXPECT_GT(m.TicksSinceBoot(), before);
}

TEST(Services, CriticalErrorDefaultFails) {
  Machine m(TestConfig());
  Regs r;
  r.SetAX(0x0000);
  m.Int(0x24, r);
  EXPECT_EQ(r.AL(), 3);
}

TEST(Services, ExtendedErrorKeepsTheLastFailure) {
  Machine m(TestConfig());
  EXPECT_TRUE(Dos21(m, 0x4900, 0, 0, 0, 0x1234).Carry());
  Regs e = Dos21(m, 0x5900);
  EXPECT_EQ(e.AX(), 9);
  EXPECT_EQ(e.CH(), 5);  // locus: memory
  Dos21(m, 0x3000);
  Dos21(m, 0x4800, 1);
  EXPECT_EQ(Dos21(m, 0x5900).AX(), 9);
  EXPECT_TRUE(Dos21(m, 0x4800, 0xFFFF).Carry());
  e = Dos21(m, 0x5900);
  EXPECT_EQ(e.AX(), 8);
  EXPECT_EQ(e.BH(), 1);  // class: out of resource
  EXPECT_TRUE(Dos21(m, 0x5805).Carry());
  EXPECT_EQ(Dos21(m, 0x5900).AX(), 1);
}

TEST(Services, ShellProcessAndSystemBlocks) {
  Machine m(TestConfig());
  uint16_t shell = m.dos().ShellPsp();
  EXPECT_EQ(Dos21(m, 0x6200).BX(), shell);
  EXPECT_EQ(m.Mem().Read16(FarPtr(shell, 0x16)), shell);  // its own parent
  uint16_t seg = m.dos().AllocateSystemBlock(0x20);
  ASSERT_NE(seg, 0);
  bool found = false;
  for (const Mcb& b : WalkChain(m))
    if (b.seg + 1 == seg) {
      found = true;
      EXPECT_EQ(b.owner, 8);
      EXPECT_EQ(b.name, "SC");
    }
  EXPECT_TRUE(found);
  // 50h switches the PSP that owns new blocks.
  Dos21(m, 0x5000, 0x4321);
  EXPECT_EQ(Dos21(m, 0x5100).BX(), 0x4321);
  uint16_t blk = Dos21(m, 0x4800, 0x10).AX();
  for (const Mcb& b : WalkChain(m)) {
    if (b.seg + 1 == blk) {
      EXPECT_EQ(b.owner, 0x4321);
    }
  }
  Dos21(m, 0x5000, shell);
}

}  // namespace
}  // namespace pc::dostest
