// The memory arena through int 21h: the chain layout, fit strategies, the
// upper-memory link, resizing and the error numbers.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/pc/dos_core/dos_test_util.h"

namespace pc::dostest {
namespace {

// Drives the DOS memory calls (AH=48h, 49h, 4Ah and 58h) and compares the registers they return
// with the arena chain as it stands in emulated memory. Segments in these tests are the ones DOS
// hands out, one paragraph above the block's header, and sizes are in paragraphs without that
// header. A usual test shapes the chain with Alloc and Free, makes the call in question, then
// takes a new snapshot with WalkChain and looks blocks up in it. Snapshots don't follow later
// calls, so each change needs a new walk.
class ArenaTest : public ::testing::Test {
 protected:
  ArenaTest() : m(TestConfig()) {}

  // A failure is recorded but doesn't stop the test, and AX then holds an error number, not a
  // segment.
  uint16_t Alloc(uint16_t paragraphs) {
    Regs r = Dos21(m, 0x4800, paragraphs);
    EXPECT_FALSE(r.Carry()) << "48h " << paragraphs;
    return r.AX();
  }
  void Free(uint16_t seg) { EXPECT_FALSE(Dos21(m, 0x4900, 0, 0, 0, seg).Carry()); }
  // Takes a segment as Alloc returns it and matches the header one below. The pointer leads into
  // the caller's vector, so with a temporary chain it is good for that one statement. The result
  // is nullptr if no block begins there.
  const Mcb* BlockAt(const std::vector<Mcb>& chain, uint16_t seg) {
    for (const Mcb& b : chain)
      if (b.seg + 1 == seg) return &b;
    return nullptr;
  }
  uint16_t Psp() { return Dos21(m, 0x6200).BX(); }

  // Blocks A, hole of 300h, B, hole of 200h, C, then the free rest of memory.
  void Fragment() {
    uint16_t a = Alloc(0x100);
    holeBig = Alloc(0x300);
    uint16_t b = Alloc(0x100);
    holeSmall = Alloc(0x200);
    uint16_t c = Alloc(0x100);
    // Freed after all five allocations, so that no later one can land in a hole. A, B and C stay
    // allocated and keep the holes from merging with each other or with the rest of memory.
    Free(holeBig);
    Free(holeSmall);
    (void)a, (void)b, (void)c;
  }

  // Each test gets its own fixture, so a strategy, a link state or a damaged chain doesn't carry
  // over to the next one.
  Machine m;
  uint16_t holeBig = 0, holeSmall = 0;
};

TEST_F(ArenaTest, FreshChainEndsBelowTheVideoGapAndLinksUpperMemory) {
  std::vector<Mcb> chain = WalkChain(m);
  ASSERT_FALSE(chain.empty());
  EXPECT_EQ(chain.front().seg, kFirstMcbSeg);
  const Mcb& last = chain.back();
  EXPECT_EQ(last.sig, 'Z');
  EXPECT_EQ(last.owner, 0);
  EXPECT_EQ(last.seg + 1 + last.size, 0x9FFF);  // the gap block's header follows
  // Every block before the end is 'M'; the shell owns the first ones.
  for (size_t i = 0; i + 1 < chain.size(); ++i) EXPECT_EQ(chain[i].sig, 'M');
  // The first block is the shell's own PSP: its owner is the segment right behind its header.
  EXPECT_EQ(chain.front().owner, chain.front().seg + 1);
  EXPECT_EQ(chain.front().name, "COMMAND");

  EXPECT_EQ(Dos21(m, 0x5802).AL(), 0);
  // Linking makes the walk run on past conventional memory, so the block that ended the chain is
  // no longer its last.
  ASSERT_FALSE(Dos21(m, 0x5803, 1).Carry());
  EXPECT_EQ(Dos21(m, 0x5802).AL(), 1);
  chain = WalkChain(m);
  ASSERT_GE(chain.size(), 3u);
  const Mcb& gap = chain[chain.size() - 2];
  EXPECT_EQ(gap.seg, 0x9FFF);
  EXPECT_EQ(gap.sig, 'M');
  // Owner 8 marks memory that belongs to DOS itself. The block spans the video area, so that the
  // chain can reach upper memory by the usual step of seg + 1 + size.
  EXPECT_EQ(gap.owner, 8);
  EXPECT_EQ(gap.name, "SC");
  EXPECT_EQ(gap.seg + 1 + gap.size, kUmbFirstSeg);
  const Mcb& umb = chain.back();
  EXPECT_EQ(umb.seg, kUmbFirstSeg);
  EXPECT_EQ(umb.sig, 'Z');
  EXPECT_EQ(umb.owner, 0);
  EXPECT_EQ(umb.seg + 1 + umb.size, kUmbTopSeg);

  ASSERT_FALSE(Dos21(m, 0x5803, 0).Carry());
  EXPECT_EQ(WalkChain(m).back().seg + 1 + WalkChain(m).back().size, 0x9FFF);
  // The link state is 0 or 1; other values such as 2 are refused.
  EXPECT_TRUE(Dos21(m, 0x5803, 2).Carry());
}

TEST_F(ArenaTest, FitStrategiesChooseTheirBlock) {
  Fragment();
  const uint16_t top = 0x9FFF;  // end of the last conventional block
  enum Where { kBig, kSmall, kTop };
  struct Row {
    uint16_t strategy;
    uint16_t request;
    Where where;
  };
  // Strategy 0 is first fit, 1 best fit, 2 last fit. For 180h, first fit takes the 300h hole
  // because it comes first, best fit the 200h hole because it leaves less over. For 280h the 200h
  // hole is too small, so best fit has to take the big one.
  const Row rows[] = {
      {0, 0x180, kBig},   {1, 0x180, kSmall}, {2, 0x180, kTop},
      {0, 0x300, kBig},   {1, 0x200, kSmall}, {1, 0x280, kBig},
      {2, 0x300, kTop},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "strategy " << row.strategy << " size " << row.request);
    ASSERT_FALSE(Dos21(m, 0x5801, row.strategy).Carry());
    EXPECT_EQ(Dos21(m, 0x5800).AX(), row.strategy);
    uint16_t seg = Alloc(row.request);
    // Last fit carves the request from the end of the free rest: for 180h the block starts at
    // 9FFFh - 180h = 9E7Fh, and its lower part stays free.
    EXPECT_EQ(seg, row.where == kBig     ? holeBig
                   : row.where == kSmall ? holeSmall
                                         : static_cast<uint16_t>(top - row.request));
    std::vector<Mcb> chain = WalkChain(m);
    const Mcb* b = BlockAt(chain, seg);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->owner, Psp());
    EXPECT_EQ(b->size, row.request);
    // Restores the layout for the next row, which counts on both holes being free and whole.
    Free(seg);
  }
  // After every free the holes are whole again.
  std::vector<Mcb> chain = WalkChain(m);
  ASSERT_NE(BlockAt(chain, holeBig), nullptr);
  EXPECT_EQ(BlockAt(chain, holeBig)->size, 0x300);
  EXPECT_EQ(BlockAt(chain, holeSmall)->size, 0x200);
}

TEST_F(ArenaTest, UpperMemoryLinkAndHighStrategies) {
  struct Row {
    bool link;
    uint16_t strategy;
    uint16_t request;
    enum { kLow, kHigh, kHighTop, kFails } where;
  };
  // Bit 7 tries upper memory first and falls back to low memory, bit 6 allows upper memory alone,
  // and the low bits choose the fit. Without the link 80h ends up low and 40h fails. The 2000h
  // requests are too big for upper memory, which shows the fallback against the refusal. Plain
  // last fit with the link on also ends up high, as the chain's last free block is there.
  const Row rows[] = {
      {false, 0x80, 0x10, Row::kLow},    {true, 0x80, 0x10, Row::kHigh},
      {true, 0x81, 0x10, Row::kHigh},    {true, 0x40, 0x10, Row::kHigh},
      {false, 0x40, 0x10, Row::kFails},  {true, 0x00, 0x10, Row::kLow},
      {true, 0x02, 0x10, Row::kHighTop}, {true, 0x80, 0x2000, Row::kLow},
      {true, 0x40, 0x2000, Row::kFails},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "link " << row.link << " strategy " << row.strategy
                                      << " size " << row.request);
    ASSERT_FALSE(Dos21(m, 0x5803, row.link ? 1 : 0).Carry());
    ASSERT_FALSE(Dos21(m, 0x5801, row.strategy).Carry());
    Regs r = Dos21(m, 0x4800, row.request);
    if (row.where == Row::kFails) {
      EXPECT_TRUE(r.Carry());
      EXPECT_EQ(r.AX(), 8);
      // BX is the largest block the strategy could have used: all of upper memory less one header,
      // or 0 when it isn't linked.
      EXPECT_EQ(r.BX(), row.link ? kUmbTopSeg - kUmbFirstSeg - 1 : 0);
      continue;
    }
    ASSERT_FALSE(r.Carry());
    uint16_t seg = r.AX();
    switch (row.where) {
      case Row::kLow: EXPECT_LT(seg, 0xA000); break;
      case Row::kHigh: EXPECT_EQ(seg, kUmbFirstSeg + 1); break;
      case Row::kHighTop: EXPECT_EQ(seg, kUmbTopSeg - row.request); break;
      default: break;
    }
    Free(seg);
  }
  // Unlinking with a block still allocated up there keeps the chain sound.
  ASSERT_FALSE(Dos21(m, 0x5803, 1).Carry());
  ASSERT_FALSE(Dos21(m, 0x5801, 0x40).Carry());
  // This block stays allocated while the link goes off and on, and must still be there to be freed
  // afterwards.
  uint16_t high = Alloc(0x20);
  ASSERT_FALSE(Dos21(m, 0x5803, 0).Carry());
  EXPECT_EQ(WalkChain(m).back().sig, 'Z');
  EXPECT_EQ(WalkChain(m).back().seg + 1 + WalkChain(m).back().size, 0x9FFF);
  ASSERT_FALSE(Dos21(m, 0x5803, 1).Carry());
  Free(high);
  // C0h asks for both high modes at once, and 03h names a fit method that doesn't exist.
  EXPECT_TRUE(Dos21(m, 0x5801, 0xC0).Carry());
  EXPECT_TRUE(Dos21(m, 0x5801, 0x03).Carry());
}

TEST_F(ArenaTest, ResizeGrowsInPlaceShrinksAndFailsCleanly) {
  uint16_t a = Alloc(0x100);
  uint16_t b = Alloc(0x100);
  uint16_t c = Alloc(0x100);
  Free(b);

  // Grow a into the free b: a keeps its segment.
  ASSERT_FALSE(Dos21(m, 0x4A00, 0x180, 0, 0, a).Carry());
  std::vector<Mcb> chain = WalkChain(m);
  ASSERT_NE(BlockAt(chain, a), nullptr);
  EXPECT_EQ(BlockAt(chain, a)->size, 0x180);
  // The rest of b stays free between a and c: 100h + 1 + 100h - 180h - 1.
  const Mcb* rest = BlockAt(chain, static_cast<uint16_t>(a + 0x181));
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(rest->owner, 0);
  EXPECT_EQ(rest->size, 0x80);

  // Too big: error 8, BX the most a could have, a untouched byte for byte.
  uint8_t before[16], after[16];
  // A header is one paragraph just below the segment, so these 16 bytes hold all that DOS keeps
  // about a.
  m.Mem().ReadBlock(FarPtr(static_cast<uint16_t>(a - 1), 0), before, 16);
  Regs r = Dos21(m, 0x4A00, 0x300, 0, 0, a);
  EXPECT_TRUE(r.Carry());
  EXPECT_EQ(r.AX(), 8);
  EXPECT_EQ(r.BX(), 0x201);  // 180h + 1 + 80h
  m.Mem().ReadBlock(FarPtr(static_cast<uint16_t>(a - 1), 0), after, 16);
  EXPECT_EQ(0, std::memcmp(before, after, 16));
  // The free rest must also be as it was: a refused resize may not join it to a.
  EXPECT_EQ(BlockAt(WalkChain(m), static_cast<uint16_t>(a + 0x181))->size, 0x80);

  // Exactly the most it can have works.
  ASSERT_FALSE(Dos21(m, 0x4A00, 0x201, 0, 0, a).Carry());
  EXPECT_EQ(BlockAt(WalkChain(m), a)->size, 0x201);
  EXPECT_EQ(BlockAt(WalkChain(m), c)->owner, Psp());

  // A block whose neighbour is in use cannot grow at all.
  r = Dos21(m, 0x4A00, 0x202, 0, 0, a);
  EXPECT_TRUE(r.Carry());
  EXPECT_EQ(r.BX(), 0x201);

  // Shrinking splits off a free block that the next allocation uses.
  ASSERT_FALSE(Dos21(m, 0x4A00, 0x40, 0, 0, a).Carry());
  chain = WalkChain(m);
  EXPECT_EQ(BlockAt(chain, a)->size, 0x40);
  const Mcb* freed = BlockAt(chain, static_cast<uint16_t>(a + 0x41));
  ASSERT_NE(freed, nullptr);
  EXPECT_EQ(freed->owner, 0);
  // a shrinks to 40h and one paragraph goes to the new header: 201h - 40h - 1 = 1C0h, exactly the
  // size asked for next.
  EXPECT_EQ(freed->size, 0x201 - 0x40 - 1);
  EXPECT_EQ(Alloc(0x1C0), a + 0x41);
}

TEST_F(ArenaTest, AdjacentFreeBlocksMerge) {
  uint16_t a = Alloc(0x100);
  uint16_t b = Alloc(0x100);
  uint16_t c = Alloc(0x100);
  // Keeps c apart from the free rest of memory; without it the merged block would have no fixed
  // size.
  uint16_t guard = Alloc(0x10);
  // The middle block goes first, so that later a has a free block above it and c has one below:
  // merging is checked in both directions.
  Free(b);
  Free(a);
  Free(c);
  std::vector<Mcb> chain = WalkChain(m);
  const Mcb* merged = BlockAt(chain, a);
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->owner, 0);
  // Two of the three headers turn into usable space, hence the 2 extra paragraphs, and b no longer
  // starts a block.
  EXPECT_EQ(merged->size, 3 * 0x100 + 2);
  EXPECT_EQ(BlockAt(chain, b), nullptr);
  EXPECT_EQ(Alloc(3 * 0x100 + 2), a);
  (void)guard;
}

TEST_F(ArenaTest, ErrorNumbers) {
  uint16_t a = Alloc(0x100);
  uint16_t largest = LargestFree(m);
  EXPECT_GT(largest, 0x8000);

  struct Row {
    const char* what;
    uint16_t ax, bx, es;
    uint16_t error;
  };
  // The gap block at A000h has a proper header, yet it can't be freed: it belongs to DOS and the
  // upper-memory link is off here. The other error 9 rows name segments where no block starts.
  const Row rows[] = {
      {"free inside a block", 0x4900, 0, static_cast<uint16_t>(a + 1), 9},
      {"free of no block at all", 0x4900, 0, 0xB800, 9},
      {"resize inside a block", 0x4A00, 0x10, static_cast<uint16_t>(a + 0x10), 9},
      {"allocate more than there is", 0x4800, static_cast<uint16_t>(largest + 1), 0, 8},
      {"free the DOS gap block", 0x4900, 0, 0xA000, 9},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Regs r = Dos21(m, row.ax, row.bx, 0, 0, row.es);
    EXPECT_TRUE(r.Carry());
    EXPECT_EQ(r.AX(), row.error);
    if (row.error == 8) {
      EXPECT_EQ(r.BX(), largest);
    }
    // AH=59h, the extended error call, must report the same number as the call that has just
    // failed.
    EXPECT_EQ(Dos21(m, 0x5900, 0).AX(), row.error);
  }
  Free(a);
  // Freeing the same segment twice gives error 9, the same as a segment that never began a block.
  Regs twice = Dos21(m, 0x4900, 0, 0, 0, a);
  EXPECT_TRUE(twice.Carry());
  EXPECT_EQ(twice.AX(), 9);

  // A trashed header in the middle of the chain: error 7 from every walk past it.
  uint16_t x = Alloc(0x10);
  uint16_t y = Alloc(0x10);
  // Overwrites the signature, which must be 'M' or 'Z'. This comes last, as the arena can't be
  // used after it.
  m.Mem().Write8(FarPtr(static_cast<uint16_t>(x - 1), 0), 'X');
  struct Broken {
    uint16_t ax, bx, es;
  };
  // y is a valid allocated block behind the damaged header, so freeing or resizing it would
  // otherwise work; the walk that has to pass x is what fails.
  for (Broken b : {Broken{0x4800, 0x10, 0}, Broken{0x4900, 0, y}, Broken{0x4A00, 0x20, y}}) {
    Regs r = Dos21(m, b.ax, b.bx, 0, 0, b.es);
    EXPECT_TRUE(r.Carry());
    EXPECT_EQ(r.AX(), 7) << std::hex << b.ax;
  }
}

}  // namespace
}  // namespace pc::dostest
