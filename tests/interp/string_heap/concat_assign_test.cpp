// Concatenation-assignments run by the engine leave the heap byte for byte as
// the allocation algorithm lays it out: every entry's back-pointer, length and
// characters, freed entries in place, the free pointer, FRE(), the temporary
// slots and their numbering, for hand-worked statement sequences.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/interp/support/checked_run.h"

namespace {

using zel::engine::StringEntrySize;

// One entry the sequence must leave: its offset from the heap's free pointer
// before the run, its owner ("" for a freed entry) and its characters.
struct Entry {
  uint16_t at;
  std::string owner;
  std::string text;
};

struct Case {
  const char* name;
  std::vector<std::string> lines;
  std::vector<Entry> entries;  // in address order, covering every byte used
  uint16_t used;               // bytes the run added above the start
  uint32_t temporariesMade;    // temporaries the statements numbered
};

class ConcatAssign : public zeltest::CheckedRun, public ::testing::WithParamInterface<Case> {
 public:
  // Runs the case's lines from the heap's free pointer and checks the layout.
  void RunAndCheck(const Case& c) {
    for (const std::string& l : c.lines) Line(l);
    z.store.ResizeVariableAreas();
    resized = true;
    const pc::FarPtr start = z.heap.Top();
    const uint32_t g = z.heap.Generation();
    ASSERT_EQ(Run(), 0);
    CheckLayout(c, start, g);
  }
  // The heap walk: entries packed from start to the free pointer, each as
  // the case lists it, and each owner's descriptor naming its entry.
  void CheckLayout(const Case& c, pc::FarPtr start, uint32_t generationBefore) {
    pc::Memory& mem = m.Mem();
    const pc::FarPtr top = z.heap.Top();
    EXPECT_EQ(top.seg, start.seg);
    EXPECT_EQ(top.off, start.off + c.used);
    EXPECT_EQ(z.heap.Fre(), 32768 - int32_t(start.off) - int32_t(c.used));
    EXPECT_EQ(z.heap.Generation() - generationBefore, c.temporariesMade);
    uint16_t at = 0;
    std::map<std::string, uint16_t> owned;
    for (const Entry& e : c.entries) {
      SCOPED_TRACE(c.name + std::string(" entry at +") + std::to_string(e.at));
      ASSERT_EQ(e.at, at) << "entries must be packed";
      const pc::FarPtr p = start + at;
      const pc::FarPtr owner = e.owner.empty() ? pc::FarPtr() : v.Var(5, e.owner);
      EXPECT_EQ(mem.ReadFar(p), owner);
      ASSERT_EQ(mem.Read16(p + 4), e.text.size());
      std::string chars(e.text.size(), '\0');
      mem.ReadBlock(p + 6, chars.data(), chars.size());
      EXPECT_EQ(chars, e.text);
      if (!e.owner.empty()) owned[e.owner] = at;
      at = static_cast<uint16_t>(at + StringEntrySize(static_cast<uint16_t>(e.text.size())));
    }
    EXPECT_EQ(at, c.used);
    for (const auto& [name, off] : owned) EXPECT_EQ(mem.ReadFar(v.Var(5, name)), start + off) << name;
    for (unsigned i = 0; i < 100; ++i) EXPECT_EQ(mem.Read32(z.heap.TemporarySlot(i)), 0u) << "slot " << i;
    const pc::FarPtr empty = z.heap.EmptyEntry();
    EXPECT_EQ(mem.Read32(empty), 0u);
    EXPECT_EQ(mem.Read16(empty + 4), 0);
    EXPECT_EQ(mem.Read8(empty + 6), 0);
  }
};

using CheckedRunCompaction = zeltest::CheckedRun;

// Entry sizes: 1-2 characters take 8 bytes, 3-4 take 10, 5-6 take 12.
const Case kCases[] = {
    {"appends",
     {"a$=\"xy\"", "b$=a$+\"z\"", "a$=a$+b$", "b$=b$+\"!\""},
     {{0, "", "xy"}, {8, "", "z"}, {16, "", "xyz"}, {26, "a$", "xyxyz"}, {38, "", "!"}, {46, "b$", "xyz!"}},
     56,
     6},
    // An empty side yields the other operand: a variable, so it is copied
    // into a new entry; a same-length temporary still replaces the entry.
    {"empty side and same length",
     {"a$=\"abc\"", "c$=\"\"+a$", "d$=a$+\"\"", "c$=a$+\"?\"", "a$=c$+a$"},
     {{0, "", "abc"}, {10, "", "abc"}, {20, "d$", "abc"}, {30, "", "?"}, {38, "c$", "abc?"}, {48, "a$", "abc?abc"}},
     62,
     6},
    // The target as the right side, both sides one variable, a target apart
    // from both, and a sum that is only an operand (LEFT$ frees it).
    {"operands in every place",
     {"a$=\"ab\"", "a$=\"x\"+a$", "b$=a$+a$", "c$=a$+b$", "c$=LEFT$(a$+b$,4)"},
     {{0, "", "ab"},
      {8, "", "x"},
      {16, "a$", "xab"},
      {26, "b$", "xabxab"},
      {38, "", "xabxabxab"},
      {54, "", "xabxabxab"},
      {70, "c$", "xabx"}},
     80,
     7},
    // Appending characters to a string that starts empty: the first append
    // hands the character's temporary over; a temporary left side of a sum
    // that is stored is freed with the right one.
    {"character appends",
     {"d$=\"\"", "d$=d$+CHR$(65)", "d$=d$+CHR$(66)", "d$=d$+CHR$(67)+\"D\""},
     {{0, "", "A"}, {8, "", "B"}, {16, "", "AB"}, {24, "", "C"}, {32, "", "ABC"}, {42, "", "D"}, {50, "d$", "ABCD"}},
     60,
     8},
};

TEST_P(ConcatAssign, HeapLayoutAfterTheSequence) {
  RunAndCheck(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Sequences, ConcatAssign, ::testing::ValuesIn(kCases));

// The same layouts from the optimised code, where the appends are single
// steps: v$ = v$ + "x" from the push of v$, and v$ = v$ + CHR$(...) from a
// whole-number run that ends in the conversion (i% is 1 here).
class ConcatAssignOptimised : public ConcatAssign {
 public:
  ConcatAssignOptimised() { optimise = true; }
};
const Case kOptimisedCases[] = {
    kCases[0],
    {"character appends from runs",
     {"i%=1", "d$=\"\"", "d$=d$+CHR$(64+(i% MOD 26))", "d$=d$+CHR$(65+(i% MOD 26))",
      "d$=d$+CHR$(66+(i% MOD 26))+\"D\""},
     kCases[3].entries,
     kCases[3].used,
     kCases[3].temporariesMade},
};
TEST_P(ConcatAssignOptimised, HeapLayoutAfterTheSequence) {
  RunAndCheck(GetParam());
}
INSTANTIATE_TEST_SUITE_P(Sequences, ConcatAssignOptimised, ::testing::ValuesIn(kOptimisedCases));

// A sum that does not fit the rest of the block compacts first: a$ and b$
// slide down over the freed garbage and the sum follows them.
TEST_F(CheckedRunCompaction, SumThatDoesNotFitCompactsFirst) {
  Line("c$=a$+b$");
  z.store.ResizeVariableAreas();
  resized = true;
  const pc::FarPtr start = z.heap.Top();
  ASSERT_EQ(start.off, 0) << "the heap starts empty";
  pc::FarPtr garbage = z.heap.TempString(std::string(8000, 'g'));
  z.heap.SetString(v.Var(5, "a$"), std::string(5000, 'A'));
  z.heap.SetString(v.Var(5, "b$"), std::string(5000, 'B'));
  z.heap.FreeTempString(garbage);
  z.heap.FreeTempString(z.heap.TempString(std::string(12000, 'h')));
  ASSERT_EQ(z.heap.Top().off, 8006 + 5006 + 5006 + 12006);
  ASSERT_EQ(Run(), 0);
  pc::Memory& mem = m.Mem();
  EXPECT_EQ(mem.ReadFar(v.Var(5, "a$")), start);
  EXPECT_EQ(mem.ReadFar(v.Var(5, "b$")), start + 5006);
  EXPECT_EQ(mem.ReadFar(v.Var(5, "c$")), start + 10012);
  EXPECT_EQ(mem.ReadFar(start + 10012), v.Var(5, "c$"));
  EXPECT_EQ(mem.Read16(start + 10012 + 4), 10000);
  EXPECT_EQ(z.heap.Top(), start + 20018);
  EXPECT_EQ(z.heap.Fre(), 32768 - 20018);
  EXPECT_TRUE(v.Str("c$") == std::string(5000, 'A') + std::string(5000, 'B'));
  for (unsigned i = 0; i < 100; ++i) EXPECT_EQ(mem.Read32(z.heap.TemporarySlot(i)), 0u) << "slot " << i;
}

}  // namespace
