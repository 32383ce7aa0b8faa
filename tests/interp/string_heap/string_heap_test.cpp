// The string heap in virtual memory: random allocate/assign/free/swap runs with
// compaction checked against a model after every step, and the heap's limits.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "interp/engine/far_block.h"
#include "interp/interp.h"
#include "tests/interp/support/fake_pc.h"

namespace {

using zel::engine::StringEntrySize;
using zel::engine::StringHeap;

// Each test changes the heap through z.heap, keeps the expected texts in model, and lets CheckHeap
// compare the two. The size of model decides how many variables CheckHeap visits, so a test that
// assigns model by hand must list one text for each variable it made. Without MakeVariables the
// model is empty and only the temporaries count as owners.
class HeapTest : public ::testing::Test {
 public:
  // fake and z are both built from m, and members are built in declaration order, so m has to stay
  // declared before them. The run-time start-up comes before the heap is initialised.
  HeapTest() : m(zeltest::TestConfig()), fake(m), z(m) {
    z.life.RunTimeStartUp();
    z.heap.InitStringHeap();
  }

  StringHeap& heap() { return z.heap; }
  pc::Memory& mem() { return m.Mem(); }

  // n string variables in a block of their own, each pointing at the empty entry.
  void MakeVariables(unsigned n) {
    // A descriptor is one far pointer of 4 bytes, so variable 3 lies at vars + 12.
    vars = zel::engine::FarAlloc(m, 4u * n);
    ASSERT_FALSE(vars.IsNull());
    // Every descriptor must name a valid entry before the heap works on it. The empty entry also
    // matches the empty texts that model starts with.
    for (unsigned i = 0; i < n; ++i) mem().WriteFar(Var(i), heap().EmptyEntry());
    model.assign(n, std::string());
  }
  pc::FarPtr Var(unsigned i) const { return vars + 4u * i; }

  // Turns the jump the interpreter raises for an error into a plain number, so that 0 means op ran
  // to its end. Only ErrorTrapJump is caught; another exception leaves the helper and fails the
  // test.
  int ErrorOf(const std::function<void()>& op) {
    try {
      op();
    } catch (const zel::ErrorTrapJump& e) {
      return e.error;
    }
    return 0;
  }

  // Every invariant of the heap: each descriptor and its entry name each other,
  // every live entry has exactly one owner among the variables and the
  // temporaries, no length-0 entry exists, and the texts equal the model.
  void CheckHeap() {
    const pc::FarPtr empty = heap().EmptyEntry();
    EXPECT_EQ(mem().Read32(empty), 0u);
    EXPECT_EQ(mem().Read16(empty + 4), 0);
    EXPECT_EQ(mem().Read8(empty + 6), 0);
    EXPECT_EQ(mem().ReadFar(heap().EmptyDescriptor()), empty);
    // Variables count as owners unconditionally, but a temporary slot only while it is nonzero,
    // because a zero dword marks the slot as unused.
    std::set<uint32_t> owners;
    for (unsigned i = 0; i < model.size(); ++i) owners.insert(Var(i).ToDword());
    for (unsigned t = 0; t < 100; ++t) {
      if (mem().Read32(heap().TemporarySlot(t)) != 0) owners.insert(heap().TemporarySlot(t).ToDword());
    }
    std::set<uint32_t> seenEntries;
    for (uint32_t d : owners) {
      pc::FarPtr desc = pc::FarPtr::FromDword(d);
      pc::FarPtr e = mem().ReadFar(desc);
      // Many descriptors may share the static empty entry and its back-pointer stays 0, so the
      // one-owner rule and the back-pointer check do not apply to it.
      if (e == empty) continue;
      ASSERT_EQ(mem().ReadFar(e), desc) << "back-pointer of " << std::hex << d;
      ASSERT_NE(mem().Read16(e + 4), 0) << "length-0 entry";
      // The insertion reports false when a second descriptor names an entry already seen, which is
      // how two owners of one entry show up.
      EXPECT_TRUE(seenEntries.insert(e.ToDword()).second);
    }
    // Walk the blocks: each live entry is one the owners reach.
    unsigned live = 0;
    // Owners were followed to their entries above; this walk goes the other way and finds entries
    // that look live although no descriptor reaches them.
    for (unsigned s = 0; s <= heap().LastSlot(); ++s) {
      const auto& slot = heap().Slots()[s];
      ASSERT_NE(slot.segment, 0);
      // For the last block the end of the used part is the free pointer itself; the used field is
      // read only for the blocks before it.
      uint16_t used = s == heap().LastSlot() ? heap().Top().off : slot.used;
      if (s == heap().LastSlot()) {
        EXPECT_EQ(heap().Top().seg, slot.segment);
      }
      for (uint32_t r = 0; r < used;) {
        pc::FarPtr at(slot.segment, static_cast<uint16_t>(r));
        uint16_t n = mem().Read16(at + 4);
        ASSERT_LE(n, 32760);
        // The word at +2 is the segment half of the back-pointer, and zero there means the entry
        // is free. A freed entry must still keep its length at +4, since the walk needs it to find
        // the next entry.
        if (mem().Read16(at + 2) != 0) {
          ++live;
          EXPECT_TRUE(seenEntries.count(at.ToDword())) << "orphan entry at " << std::hex << at.ToDword();
        }
        r += StringEntrySize(n);
        // An entry is 6 bytes plus the text rounded up to an even length, so 4 characters take 10
        // bytes and the longest text of 32760 takes 32766. Staying below 0x8000 also keeps the
        // 16-bit cast of r exact.
        ASSERT_LT(r, 0x8000u);
      }
    }
    // Live entries found by the walk were each checked to be in seenEntries, so equal counts prove
    // that the two sets are the same.
    EXPECT_EQ(live, seenEntries.size());
    for (unsigned i = 0; i < model.size(); ++i) ASSERT_EQ(heap().Text(Var(i)), model[i]) << "variable " << i;
  }

  pc::Machine m;
  zeltest::FakePc fake;
  zel::Interp z;
  pc::FarPtr vars;
  std::vector<std::string> model;
};

// Takes one draw from rng per character, so a changed length also changes every later choice of
// the run.
std::string Pattern(std::mt19937& rng, size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>('A' + rng() % 26);
  return s;
}

// The seed is fixed and mt19937 is defined by the standard, so a failing step comes back on the
// next run. Each operation updates model alongside the heap, and a check at every 50th step
// confines a fault to the operations since the last check.
TEST_F(HeapTest, RandomAssignmentsKeepEveryOwnerAndText) {
  MakeVariables(60);
  std::mt19937 rng(12345);
  // Lengths mostly short, sometimes long, so blocks fill and compaction pulls
  // entries between blocks and gives emptied blocks back.
  auto length = [&] {
    // Of 100 draws, 10 give an empty string, 70 a length of 0 to 39, 17 a length of 0 to 2999 and
    // 3 a length of 4000 to 11999.
    unsigned k = rng() % 100;
    if (k < 10) return size_t(0);
    if (k < 80) return size_t(rng() % 40);
    if (k < 97) return size_t(rng() % 3000);
    return size_t(4000 + rng() % 8000);
  };
  unsigned compactions = 0, maxSlots = 0;
  for (int step = 0; step < 4000; ++step) {
    // a and b may be equal, so assigning a variable to itself and swapping it with itself are
    // covered too.
    unsigned a = rng() % 60, b = rng() % 60;
    switch (rng() % 6) {
      case 0:
      case 1: {  // a$ = expression (a temporary handed over)
        std::string s = Pattern(rng, length());
        pc::FarPtr t = heap().TempString(s);
        heap().AssignString(Var(a), t);
        // A handed-over temporary gives up its slot at once; the caller must not free t
        // afterwards.
        EXPECT_EQ(mem().Read32(t), 0u);
        model[a] = s;
        break;
      }
      case 2:  // a$ = b$
        heap().AssignString(Var(a), Var(b));
        model[a] = model[b];
        break;
      case 3:  // a$ = b$ + b$ through a temporary that copies out of b$ after allocating
      {
        uint16_t n = heap().Length(Var(b));
        // Doubling is limited to sources of 4000 characters, giving at most 8000. Without the
        // limit, repeated doubling could pass the 32760 characters a string may have and raise
        // error 13.
        if (n > 4000) break;
        pc::FarPtr t = heap().AllocTempString(2u * n);
        // The address of the characters of b$ is fetched only now, because AllocTempString may
        // compact the heap and move that entry; an address taken before it could be stale.
        mem().Move(heap().Chars(t), heap().Chars(Var(b)), n);
        mem().Move(heap().Chars(t) + n, heap().Chars(Var(b)), n);
        heap().AssignString(Var(a), t);
        model[a] = model[b] + model[b];
        break;
      }
      case 4:
        heap().SwapStrings(Var(a), Var(b));
        std::swap(model[a], model[b]);
        break;
      case 5:
        // One in eight of these steps compacts and the others empty a$, so about 83 compactions
        // are expected in 4000 steps, well above the 20 demanded at the end.
        if (rng() % 8 == 0) {
          int32_t before = heap().Fre();
          unsigned slotsBefore = heap().LastSlot();
          int32_t after = heap().FreCompacted();
          EXPECT_GE(after, 0);
          // Fre() speaks only of the current block, so the two figures are comparable only when
          // there was a single block both before and after.
          if (slotsBefore == 0 && heap().LastSlot() == 0) {
            EXPECT_GE(after, before);
          }
          ++compactions;
        } else {
          heap().SetString(Var(a), "");
          model[a].clear();
        }
        break;
    }
    maxSlots = std::max(maxSlots, heap().LastSlot() + 1);
    if (step % 50 == 0) CheckHeap();
  }
  CheckHeap();
  // These two limits guard the test itself: a change of seed or lengths that no longer compacts or
  // fills a block would otherwise pass unnoticed.
  EXPECT_GT(compactions, 20u);
  EXPECT_GE(maxSlots, 2u) << "the run never needed a second block";
}

TEST_F(HeapTest, EqualLengthAssignmentReusesTheEntry) {
  MakeVariables(2);
  heap().SetString(Var(0), "abcd");
  heap().SetString(Var(1), "wxyz");
  pc::FarPtr entry = mem().ReadFar(Var(0));
  pc::FarPtr top = heap().Top();
  // Both texts have 4 characters, so the new text goes into the entry the target already owns and
  // the free pointer stays where it was.
  heap().AssignString(Var(0), Var(1));
  EXPECT_EQ(mem().ReadFar(Var(0)), entry);
  EXPECT_EQ(heap().Top(), top);
  EXPECT_EQ(heap().Text(Var(0)), "wxyz");
  // A different length makes a new entry for the target; the source stays.
  heap().SetString(Var(1), "longer text");
  pc::FarPtr source = mem().ReadFar(Var(1));
  heap().AssignString(Var(0), Var(1));
  EXPECT_NE(mem().ReadFar(Var(0)), entry);
  EXPECT_EQ(mem().ReadFar(Var(1)), source);
  EXPECT_EQ(mem().Read32(entry), 0u) << "old entry marked free";
  model = {"longer text", "longer text"};
  CheckHeap();
}

TEST_F(HeapTest, TemporaryIsHandedOverWithoutCopying) {
  MakeVariables(1);
  heap().SetString(Var(0), "old");
  pc::FarPtr old = mem().ReadFar(Var(0));
  pc::FarPtr t = heap().TempString("fresh value");
  pc::FarPtr entry = mem().ReadFar(t);
  heap().AssignString(Var(0), t);
  // The entry stays at its address and only changes owner: the descriptor of the variable takes
  // over the pointer and the back-pointer is rewritten to name the variable.
  EXPECT_EQ(mem().ReadFar(Var(0)), entry);
  EXPECT_EQ(mem().ReadFar(entry), Var(0));
  EXPECT_EQ(mem().Read32(t), 0u);
  EXPECT_EQ(mem().Read16(old + 2), 0) << "the old entry is free";
  model = {"fresh value"};
  CheckHeap();
}

TEST_F(HeapTest, EmptyStringsUseTheStaticEntry) {
  MakeVariables(2);
  heap().SetString(Var(0), "x");
  heap().SetString(Var(0), "");
  EXPECT_EQ(mem().ReadFar(Var(0)), heap().EmptyEntry());
  EXPECT_EQ(mem().Read8(heap().Chars(Var(0))), 0) << "first character of \"\" reads 0";
  // The static descriptor is a source like a variable: it is never cleared.
  heap().SetString(Var(1), "y");
  heap().AssignString(Var(1), heap().EmptyDescriptor());
  EXPECT_EQ(mem().ReadFar(heap().EmptyDescriptor()), heap().EmptyEntry());
  // A temporary of length 0 occupies a slot but no heap space. Freeing it clears the slot and must
  // leave the shared entry untouched, which CheckHeap confirms.
  pc::FarPtr t = heap().AllocTempString(0);
  EXPECT_EQ(mem().ReadFar(t), heap().EmptyEntry());
  heap().FreeTempString(t);
  EXPECT_EQ(mem().Read32(t), 0u);
  model = {"", ""};
  CheckHeap();
}

TEST_F(HeapTest, LengthLimits) {
  MakeVariables(1);
  pc::FarPtr top = heap().Top();
  // The longest text, 32760 characters, makes an entry of 32766 bytes and still fits a block of
  // 32768. One character more is refused before a slot or heap space is taken.
  EXPECT_EQ(ErrorOf([&] { heap().AllocTempString(32761); }), 13);
  EXPECT_EQ(ErrorOf([&] { heap().AssignStringSpace(Var(0), 32761); }), 13);
  EXPECT_EQ(heap().Top(), top) << "nothing allocated";
  for (unsigned t = 0; t < 100; ++t) EXPECT_EQ(mem().Read32(heap().TemporarySlot(t)), 0u);
  heap().SetString(Var(0), "kept");
  EXPECT_EQ(ErrorOf([&] { heap().AssignStringSpace(Var(0), 40000); }), 13);
  EXPECT_EQ(heap().Text(Var(0)), "kept") << "the old entry is freed only after the length check";
  // The entry of "kept" takes 10 bytes, and 10 + 32766 is more than a block holds, so this request
  // cannot simply be placed behind it.
  EXPECT_EQ(ErrorOf([&] { heap().AssignStringSpace(Var(0), 32760); }), 0);
  EXPECT_EQ(heap().Length(Var(0)), 32760);
  // AssignStringSpace only provides the room and the test writes no characters, so the model
  // copies whatever the heap holds; CheckHeap then tests the structure, not the contents.
  model = {heap().Text(Var(0))};
  CheckHeap();
}

TEST_F(HeapTest, HundredTemporariesThenError14FreesThoseOfTheCatchingFrame) {
  // An outer expression holds 30 temporaries when the catching frame is set up.
  std::vector<pc::FarPtr> outer;
  for (int i = 0; i < 30; ++i) outer.push_back(heap().TempString("outer"));
  // Temporaries numbered after this mark belong to the catching frame. The 30 before it and the 70
  // after it fill the 100 slots, so the next one raises error 14 and only the 70 are released.
  heap().SetCatchGeneration(heap().Generation());
  for (int i = 0; i < 70; ++i) heap().TempString("inner");
  EXPECT_EQ(ErrorOf([&] { heap().TempString("one too many"); }), 14);
  unsigned inUse = 0;
  for (unsigned t = 0; t < 100; ++t) inUse += mem().Read32(heap().TemporarySlot(t)) != 0;
  EXPECT_EQ(inUse, 30u);
  for (pc::FarPtr t : outer) EXPECT_EQ(heap().Text(t), "outer");
  // The handler can build strings again at once.
  EXPECT_EQ(heap().Text(heap().TempString("again")), "again");
  // Without a catching frame, error 14 releases every temporary.
  heap().SetCatchGeneration(0);
  heap().ReleaseTemporariesForError14();
  for (unsigned t = 0; t < 100; ++t) EXPECT_EQ(mem().Read32(heap().TemporarySlot(t)), 0u);
  CheckHeap();
}

TEST_F(HeapTest, FreReportsTheCurrentBlockAndFreZeroCompacts) {
  MakeVariables(1);
  // Each temporary is freed before the next is made, so the slots never run out, yet 200 entries
  // of 106 bytes stay behind as garbage. With the 10 bytes of "live" that is 21210 used and 11558
  // free.
  for (int i = 0; i < 200; ++i) heap().FreeTempString(heap().TempString(std::string(100, 'q')));
  heap().SetString(Var(0), "live");
  int32_t plain = heap().Fre();
  EXPECT_EQ(plain, 32768 - heap().Top().off);
  EXPECT_EQ(plain, 32768 - 200 * 106 - 10);
  EXPECT_EQ(heap().FreCompacted(), 32768 - 10);
  EXPECT_EQ(mem().ReadFar(Var(0)), pc::FarPtr(heap().Slots()[0].segment, 0)) << "the entry slid to offset 0";
  model = {"live"};
  CheckHeap();
}

TEST_F(HeapTest, CompactionMovesTheSourceOfAnAssignment) {
  MakeVariables(3);
  // Garbage below b$ so that compaction slides b$; then a$ = b$ must allocate
  // with the block full.
  heap().FreeTempString(heap().TempString(std::string(20000, 'g')));
  heap().SetString(Var(1), std::string(5000, 'b'));
  // c$ gets 5756 characters, an entry of 5762 bytes, which leaves 1994 bytes in the block. The
  // 5006 bytes for a$ do not fit there, but they do once the 20006 bytes of garbage are squeezed
  // out, so no second block is needed.
  heap().SetString(Var(2), std::string(32768 - 20006 - 5006 - 2000, 'c'));
  pc::FarPtr before = mem().ReadFar(Var(1));
  heap().AssignString(Var(0), Var(1));
  EXPECT_NE(mem().ReadFar(Var(1)), before) << "compaction moved the source";
  EXPECT_EQ(heap().LastSlot(), 0u);
  model = {std::string(5000, 'b'), std::string(5000, 'b'), std::string(32768 - 20006 - 5006 - 2000, 'c')};
  CheckHeap();
}

TEST_F(HeapTest, EmptiedBlockGoesBackAndTheLastTakesItsPlace) {
  MakeVariables(3);
  // An entry of 30006 bytes leaves no room for another of that size in a block of 32768, so each
  // string opens a block of its own.
  heap().SetString(Var(0), std::string(30000, 'a'));
  heap().SetString(Var(1), std::string(30000, 'b'));
  heap().SetString(Var(2), std::string(30000, 'c'));
  ASSERT_EQ(heap().LastSlot(), 2u);
  const uint16_t first = heap().Slots()[0].segment;
  const uint16_t middle = heap().Slots()[1].segment;
  const uint16_t last = heap().Slots()[2].segment;
  // b$ is pulled down into block 0, c$ into block 1; block 2, emptied, goes
  // back to DOS.
  heap().SetString(Var(0), "");
  heap().FreCompacted();
  ASSERT_EQ(heap().LastSlot(), 1u);
  EXPECT_EQ(heap().Slots()[0].segment, first);
  EXPECT_EQ(heap().Slots()[1].segment, middle);
  EXPECT_EQ(mem().ReadFar(Var(1)), pc::FarPtr(first, 0));
  EXPECT_EQ(mem().ReadFar(Var(2)), pc::FarPtr(middle, 0));
  // The fake DOS lists its allocated blocks by segment, so a count of 0 shows that the block was
  // really given back and not just dropped from the slots.
  EXPECT_EQ(fake.Blocks().count(last), 0u);
  model = {"", std::string(30000, 'b'), std::string(30000, 'c')};
  CheckHeap();
  // Both empty: block 0 goes back and the last block takes slot 0; the only
  // block is never given back.
  heap().SetString(Var(1), "");
  heap().SetString(Var(2), "");
  heap().FreCompacted();
  EXPECT_EQ(heap().LastSlot(), 0u);
  EXPECT_EQ(heap().Slots()[0].segment, middle);
  EXPECT_EQ(fake.Blocks().count(first), 0u);
  EXPECT_EQ(fake.Blocks().count(middle), 1u);
  EXPECT_EQ(heap().Fre(), 32768);
}

TEST_F(HeapTest, NinthBlockIsNeverMade) {
  MakeVariables(9);
  for (unsigned i = 0; i < 8; ++i) heap().SetString(Var(i), std::string(30000, char('0' + i)));
  EXPECT_EQ(heap().LastSlot(), 7u);
  // All eight blocks hold a live string of 30006 bytes, so compaction gains nothing and the
  // request ends with error -8. The variable is left with "", as the model expects.
  EXPECT_EQ(ErrorOf([&] { heap().SetString(Var(8), std::string(30000, 'x')); }), -8);
  EXPECT_EQ(heap().LastSlot(), 7u);
  model.clear();
  for (unsigned i = 0; i < 8; ++i) model.push_back(std::string(30000, char('0' + i)));
  model.push_back("");
  CheckHeap();
}

TEST_F(HeapTest, DosWithoutMemoryIsOutOfMemory) {
  MakeVariables(2);
  heap().SetString(Var(0), std::string(30000, 'a'));
  // Set only after the first string is in place, so the heap keeps its block and the refusal hits
  // the request for a second one.
  fake.allocationsLeft = 0;
  EXPECT_EQ(ErrorOf([&] { heap().SetString(Var(1), std::string(30000, 'b')); }), -8);
  EXPECT_EQ(mem().ReadFar(Var(1)), heap().EmptyEntry()) << "the variable holds \"\"";
  model = {std::string(30000, 'a'), ""};
  CheckHeap();
}

TEST_F(HeapTest, SwapRepairsBothBackPointers) {
  MakeVariables(2);
  heap().SetString(Var(0), "first");
  pc::FarPtr e0 = mem().ReadFar(Var(0));
  // One side is empty on purpose: the back-pointer of "first" must follow to its new owner, while
  // that of the shared empty entry must stay 0.
  heap().SwapStrings(Var(0), Var(1));
  EXPECT_EQ(mem().ReadFar(Var(1)), e0);
  EXPECT_EQ(mem().ReadFar(e0), Var(1));
  EXPECT_EQ(mem().ReadFar(Var(0)), heap().EmptyEntry());
  model = {"", "first"};
  CheckHeap();
}

}  // namespace
