// Sums stored while the heap moves on to a new block land in the new block:
// the host bytes the heap works on follow its current block.
#include <gtest/gtest.h>

#include <string>

#include "tests/interp/support/checked_run.h"

namespace {

using BlockChange = zeltest::CheckedRun;

// The first block holds two live 15000-character strings; a$+"x" fits
// neither the rest of it nor after compaction, so a second block is added.
// The sums and literals before and after must each go to the block that is
// current at the time, packed as the allocation lays them out.
TEST_F(BlockChange, SumsFollowTheHeapIntoANewBlock) {
  Line("b$=b$");  // names b$; storing a string into itself does nothing
  Line("e$=\"pqr\"+\"s\"");
  Line("c$=a$+\"x\"");
  Line("d$=c$+\"y\"");
  z.store.ResizeVariableAreas();
  resized = true;
  const pc::FarPtr start = z.heap.Top();
  ASSERT_EQ(start.off, 0) << "the heap starts empty";
  z.heap.SetString(v.Var(5, "a$"), std::string(15000, 'A'));
  z.heap.SetString(v.Var(5, "b$"), std::string(15000, 'B'));
  ASSERT_EQ(Run(), 0);

  pc::Memory& mem = m.Mem();
  const pc::FarPtr top = z.heap.Top();
  ASSERT_EQ(z.heap.LastSlot(), 1u);
  ASSERT_NE(top.seg, start.seg);
  EXPECT_EQ(z.heap.Slots()[0].segment, start.seg);
  EXPECT_EQ(z.heap.Slots()[1].segment, top.seg);

  // Block 0 after compaction: a$, b$, e$ and the "x" temporary (freed once
  // handed to the sum), packed from the start.
  EXPECT_EQ(mem.ReadFar(v.Var(5, "a$")), start);
  EXPECT_EQ(mem.ReadFar(v.Var(5, "b$")), start + 15006);
  EXPECT_EQ(mem.ReadFar(v.Var(5, "e$")), start + 30012);
  EXPECT_EQ(mem.Read32(start + 30012 + 10), 0u) << "the \"x\" literal is freed";
  EXPECT_EQ(mem.Read16(start + 30012 + 10 + 4), 1);
  EXPECT_EQ(z.heap.Slots()[0].used, 30012 + 10 + 8);

  // Block 1: c$ at its start, the "y" literal (freed), then d$.
  const pc::FarPtr block1(top.seg, 0);
  EXPECT_EQ(mem.ReadFar(v.Var(5, "c$")), block1);
  EXPECT_EQ(mem.Read32(block1 + 15008), 0u);
  EXPECT_EQ(mem.Read16(block1 + 15008 + 4), 1);
  EXPECT_EQ(mem.ReadFar(v.Var(5, "d$")), block1 + 15016);
  EXPECT_EQ(top, block1 + 15016 + 15008);

  for (const char* name : {"a$", "b$", "c$", "d$", "e$"}) {
    const pc::FarPtr entry = mem.ReadFar(v.Var(5, name));
    EXPECT_EQ(mem.ReadFar(entry), v.Var(5, name)) << name << " back-pointer";
  }
  EXPECT_EQ(v.Str("e$"), "pqrs");
  EXPECT_TRUE(v.Str("c$") == std::string(15000, 'A') + "x");
  EXPECT_TRUE(v.Str("d$") == std::string(15000, 'A') + "xy");
  for (unsigned i = 0; i < 100; ++i) EXPECT_EQ(mem.Read32(z.heap.TemporarySlot(i)), 0u) << "slot " << i;
}

}  // namespace
