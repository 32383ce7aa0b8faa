// FieldSlots on their own: the lowest free slot is taken, each with a field
// list block of 8 paragraphs, the 17th raises 90, a slot without memory -8,
// and release by channel and all at once gives the blocks back. (Programs
// cannot reach 16 random channels: the stream layer opens 15 files at most.)
#include <gtest/gtest.h>

#include "interp/engine/random_files.h"
#include "interp/interp.h"
#include "tests/interp/support/fake_pc.h"

namespace {

using zel::engine::FieldSlots;

struct FieldSlotsTest : ::testing::Test {
  FieldSlotsTest() : m(zeltest::TestConfig()), fake(m), z(m) {
    // Give the program's block back except its first paragraphs, as start-up does.
    pc::Regs r;
    r.SetAH(0x4A);
    r.es = zeltest::FakePc::kPspSeg;
    r.SetBX(0x10);
    m.Int(0x21, r);
  }
  int ErrorOf(uint32_t channel, uint16_t length) {
    try {
      z.channels.Fields().Alloc(channel, length);
    } catch (const zel::ErrorTrapJump& e) {
      return e.error;
    }
    return 0;
  }

  pc::Machine m;
  zeltest::FakePc fake;
  zel::Interp z;
};

TEST_F(FieldSlotsTest, SlotsAreTakenLowestFirstAndGivenBack) {
  FieldSlots& fs = z.channels.Fields();
  const size_t blocksBefore = fake.Blocks().size();
  for (uint32_t c = 0; c < 16; ++c) {
    ASSERT_EQ(ErrorOf(c * 2, static_cast<uint16_t>(10 + c)), 0) << c;
    const uint8_t slot = fs.SlotOfChannel(c * 2);
    EXPECT_EQ(slot, c + 1);
    EXPECT_EQ(fs.Slot(slot).recordLength, 10 + c);
    EXPECT_EQ(fake.Blocks().at(fs.Slot(slot).listSegment), 8);
  }
  EXPECT_EQ(fs.Bitmap(), 0xFFFF);
  EXPECT_FALSE(fs.HasFreeSlot());
  EXPECT_EQ(ErrorOf(99, 10), 90);
  EXPECT_EQ(fs.SlotOfChannel(99), 0);

  // The channel's slot goes back; the next channel takes that same slot.
  const uint16_t freed = fs.Slot(6).listSegment;
  fs.Release(10);
  EXPECT_EQ(fs.SlotOfChannel(10), 0);
  EXPECT_EQ(fs.Bitmap(), 0xFFFF & ~(1u << 5));
  EXPECT_EQ(fake.Blocks().count(freed), 0u);
  fs.Release(11);  // no slot: nothing happens
  EXPECT_EQ(ErrorOf(7, 3), 0);
  EXPECT_EQ(fs.SlotOfChannel(7), 6);
  EXPECT_EQ(fs.Slot(6).recordLength, 3);

  fs.ReleaseAll();
  EXPECT_EQ(fs.Bitmap(), 0);
  EXPECT_EQ(fs.SlotOfChannel(0), 0);
  EXPECT_EQ(fake.Blocks().size(), blocksBefore);
}

TEST_F(FieldSlotsTest, NoMemoryForTheListRaisesMinus8) {
  fake.allocationsLeft = 0;
  EXPECT_EQ(ErrorOf(1, 10), -8);
  EXPECT_EQ(z.channels.Fields().Bitmap(), 0);
  EXPECT_EQ(z.channels.Fields().SlotOfChannel(1), 0);
}

}  // namespace
