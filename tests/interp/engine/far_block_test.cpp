// Far blocks over DOS memory: paragraph rounding, resizing in place or by
// moving, and a failed resize that leaves the block as it was.
#include <gtest/gtest.h>

#include "interp/engine/far_block.h"
#include "tests/interp/support/fake_pc.h"

namespace {

using namespace zel::engine;

class FarBlockTest : public ::testing::Test {
 protected:
  FarBlockTest() : m(zeltest::TestConfig()), fake(m) {
    // Give the program's block back except its first paragraphs, as start-up does.
    pc::Regs r;
    r.SetAH(0x4A);
    r.es = zeltest::FakePc::kPspSeg;
    r.SetBX(0x10);
    m.Int(0x21, r);
  }
  uint16_t Paragraphs(pc::FarPtr p) { return fake.Blocks().at(p.seg); }

  pc::Machine m;
  zeltest::FakePc fake;
};

TEST_F(FarBlockTest, SizesAreRoundedUpToParagraphs) {
  EXPECT_TRUE(FarAlloc(m, 0).IsNull());
  const std::pair<uint32_t, uint16_t> cases[] = {{1, 1}, {16, 1}, {17, 2}, {8000, 500}, {65535, 0x1000}, {65536, 0x1000}};
  for (auto [bytes, paragraphs] : cases) {
    pc::FarPtr p = FarAlloc(m, bytes);
    ASSERT_FALSE(p.IsNull()) << bytes;
    EXPECT_EQ(p.off, 0);
    EXPECT_EQ(Paragraphs(p), paragraphs) << bytes;
    EXPECT_EQ(FarBlockParagraphs(m, p), paragraphs);
    FarFree(m, p);
  }
  fake.allocationsLeft = 0;
  EXPECT_TRUE(FarAlloc(m, 10).IsNull());
}

TEST_F(FarBlockTest, ReallocGrowsInPlaceOrMovesWithTheContents) {
  pc::FarPtr a = FarAlloc(m, 32);
  m.Mem().WriteString(a, "kept");
  // Nothing follows a: it grows where it is.
  pc::FarPtr grown = FarRealloc(m, a, 100);
  EXPECT_EQ(grown, a);
  EXPECT_EQ(Paragraphs(grown), 7);
  // A block right behind it: growing again moves it, with its contents.
  pc::FarPtr wall = FarAlloc(m, 16);
  pc::FarPtr moved = FarRealloc(m, grown, 4000);
  ASSERT_FALSE(moved.IsNull());
  EXPECT_NE(moved, grown);
  EXPECT_EQ(m.Mem().ReadString(moved, 16), "kept");
  EXPECT_EQ(fake.Blocks().count(grown.seg), 0u);
  // Without memory for the move the old block stays, unchanged.
  fake.allocationsLeft = 0;
  pc::FarPtr failed = FarRealloc(m, wall, 8000);
  EXPECT_TRUE(failed.IsNull());
  EXPECT_EQ(Paragraphs(wall), 1);
  fake.allocationsLeft = -1;
  // Shrinking stays in place; FarAllocZeroed clears.
  EXPECT_EQ(FarRealloc(m, moved, 16), moved);
  EXPECT_EQ(Paragraphs(moved), 1);
  pc::FarPtr z = FarAllocZeroed(m, 10, 30);
  for (uint16_t i = 0; i < 300; ++i) ASSERT_EQ(m.Mem().Read8(z + i), 0);
}

}  // namespace
