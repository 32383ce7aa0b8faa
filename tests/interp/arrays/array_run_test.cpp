// Arrays run on code the line checker made: DIM in one block and in 64 KB
// chunks, element reads and writes of every type with their index checks,
// ERASE, ARRAYFILL, DIM?, DELETE, INSERT, SWAP, string arrays in the heap,
// and arrays passed to procedures.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "interp/engine/arrays.h"
#include "interp/engine/engine.h"
#include "tests/interp/support/checked_run.h"

namespace {

using zel::engine::array_field::kChunks;
using zel::engine::array_field::kData;
using zel::engine::array_field::kDimensions;

// Each Run checks its lines as one program and runs it after the structure
// pass; the error number or 0.
struct ArrayRun : zeltest::CheckedRun {
  int Run(const std::vector<std::string>& lines) { return RunProgram(lines); }

  // The descriptor of an array by category (6-11) and name.
  pc::FarPtr Descriptor(unsigned category, const std::string& name) const { return v.Var(category, name); }

  // The largest block DOS could give now, in paragraphs.
  uint16_t LargestFree() {
    pc::Regs r;
    r.SetAH(0x48);
    r.SetBX(0xFFFF);
    zel::engine::DosCall(m, r);
    return r.BX();
  }
};

TEST_F(ArrayRun, SieveCountsPrimes) {
  ASSERT_EQ(Run({"n = 1000", "DIM f(1000)", "c = 0", "FOR i = 2 TO n", "f(i) = 1", "NEXT i", "FOR i = 2 TO n",
                 "IF f(i) = 1 THEN", "c = c + 1", "FOR k = i + i TO n STEP i", "f(k) = 0", "NEXT k", "ENDIF",
                 "NEXT i"}),
            0);
  EXPECT_EQ(v.Double("c"), 168.0);
}

// The first index varies fastest: a%(i, j) is element i + 3 * j of a 3 x 4 array.
TEST_F(ArrayRun, TwoDimensionalLayout) {
  ASSERT_EQ(Run({"DIM a%(2, 3)", "FOR i% = 0 TO 2", "FOR j% = 0 TO 3", "a%(i%, j%) = i% * 10 + j%", "NEXT j%",
                 "NEXT i%", "x% = a%(2, 1) + 1", "n% = DIM?(a%())"}),
            0);
  EXPECT_EQ(v.Long("x%"), 22);
  EXPECT_EQ(v.Long("n%"), 12);
  pc::FarPtr d = Descriptor(7, "a%");
  EXPECT_EQ(m.Mem().Read8(d + kDimensions), 2);
  EXPECT_EQ(m.Mem().Read16(d + 2), 3);
  EXPECT_EQ(m.Mem().Read16(d + 4), 4);
  pc::FarPtr data(m.Mem().Read16(d + kData), 0);
  EXPECT_EQ(m.Mem().Read32(data + 4u * (2 + 3 * 1)), 21u);
  EXPECT_EQ(m.Mem().Read32(data + 4u * (1 + 3 * 2)), 12u);
}

TEST_F(ArrayRun, EveryTypeStoresItsWidth) {
  ASSERT_EQ(Run({"DIM d(3), l%(3), b!(20), w&(3), y|(3)", "d(1) = 2.5", "l%(1) = -70000", "b!(9) = 1",
                 "w&(2) = -2", "y|(3) = 300", "w&(1) += 5", "y|(1)++", "b!(10) |= 1", "r = d(1)", "s% = l%(1)",
                 "t! = b!(9)", "u! = b!(8)", "p& = w&(2)", "q| = y|(3)", "e& = w&(1)", "g| = y|(1)"}),
            0);
  EXPECT_EQ(v.Double("r"), 2.5);
  EXPECT_EQ(v.Long("s%"), -70000);
  EXPECT_NE(v.Bool("t!"), 0);
  EXPECT_EQ(v.Bool("u!"), 0);
  EXPECT_EQ(v.Word("p&"), -2);
  EXPECT_EQ(v.Byte("q|"), 300 & 0xFF);
  EXPECT_EQ(v.Word("e&"), 5);
  EXPECT_EQ(v.Byte("g|"), 1);
  // b!(20): 21 bits in 3 bytes; element 9 is bit 1 of the second byte, 10 bit 2.
  pc::FarPtr b = Descriptor(8, "b!");
  EXPECT_EQ(m.Mem().Read32(b + 2), 21u);
  pc::FarPtr data(m.Mem().Read16(b + kData), 0);
  EXPECT_EQ(m.Mem().Read8(data + 1), 0x06);
  EXPECT_EQ(m.Mem().Read8(data), 0);
  EXPECT_EQ(zel::engine::FarBlockParagraphs(m, data), 1);
}

struct ErrorCase {
  std::vector<std::string> lines;
  int error;
};

TEST_F(ArrayRun, IndexAndDimensionErrors) {
  const std::vector<ErrorCase> cases = {
      {{"DIM a%(10)", "a%(10) = 1", "x% = a%(0)"}, 0},
      {{"DIM a%(10)", "a%(11) = 1"}, 9},
      {{"DIM a%(10)", "x% = a%(-1)"}, 9},
      {{"OPTION BASE 1", "DIM a%(10)", "a%(10) = 1", "x% = a%(0)"}, 9},
      {{"DIM a%(10)", "DIM a%(3)"}, 7},
      {{"DIM a%(10)", "ERASE a%()", "DIM a%(3)", "a%(3) = 1"}, 0},
      {{"DIM m(2, 2)", "x = m(1)"}, 8},
      {{"DIM m(2, 2)", "x = m(1, 1, 1)"}, 11},
      {{"DIM m(2, 2)", "x = m(3, 0)"}, 9},
      {{"DIM m(2, 2)", "x = m(0, 3)"}, 9},
      {{"x = u(1)"}, 8},
      {{"x = u(1, 2)"}, 11},
      {{"DIM m(70000, 2)"}, 10},
      {{"DIM m(-1, 2)"}, 10},
      {{"DIM m(1000, 1000, 1000)"}, 10},
      {{"DIM big#(200000)"}, -8},
  };
  for (const ErrorCase& c : cases) {
    z.engine.ClearVariables();
    std::string all;
    for (const std::string& l : c.lines) all += l + "; ";
    EXPECT_EQ(Run(c.lines), c.error) << all;
  }
}

// A#(9000) is 72008 bytes: two chunks, element 9000 in the second; DIM?, a
// fill and a read across the chunk border.
TEST_F(ArrayRun, ChunkedArrays) {
  ASSERT_EQ(Run({"DIM a#(9000)", "ARRAYFILL a#(), 1.5", "a#(9000) = 3.25", "a#(8191) = 7", "x = a#(9000)",
                 "y = a#(8191) + a#(8192)", "n = DIM?(a#())"}),
            0);
  EXPECT_EQ(v.Double("x"), 3.25);
  EXPECT_EQ(v.Double("y"), 8.5);
  EXPECT_EQ(v.Double("n"), 9001.0);
  pc::FarPtr d = Descriptor(6, "a");
  ASSERT_EQ(m.Mem().Read8(d + kChunks), 2);
  pc::FarPtr table(m.Mem().Read16(d + kData), 0);
  pc::FarPtr second(m.Mem().Read16(table + 2), 0);
  // 9000 * 8 = 72000 = 1:1940h.
  EXPECT_EQ(m.Mem().ReadDouble(second + 0x1940), 3.25);
  EXPECT_EQ(zel::engine::FarBlockParagraphs(m, pc::FarPtr(m.Mem().Read16(table), 0)), 0x1000);
  EXPECT_EQ(zel::engine::FarBlockParagraphs(m, second), (72008 - 65536 + 15) / 16);
}

// A failed DIM leaves nothing allocated; ERASE and CLEAR give the blocks back.
TEST_F(ArrayRun, MemoryComesBack) {
  using zel::engine::DimArray;
  using zel::engine::EraseArray;
  pc::FarPtr d = zel::engine::FarAllocZeroed(m, 1, zel::engine::kArrayDescriptorBytes);
  const uint16_t before = LargestFree();
  for (int32_t bound : {200000, 81910, 1000000}) {
    EXPECT_THROW(DimArray(z, d, 0, bound), zel::ErrorTrapJump);
    EXPECT_EQ(m.Mem().Read8(d + kDimensions), 0);
    EXPECT_EQ(LargestFree(), before) << bound;
  }
  for (unsigned type = 0; type < 6; ++type) {
    DimArray(z, d, type, 40000);
    EXPECT_LT(LargestFree(), before);
    EraseArray(z, d, type);
    EXPECT_EQ(m.Mem().Read8(d + kDimensions), 0);
    EXPECT_EQ(LargestFree(), before) << type;
  }
  ASSERT_EQ(Run({"DIM w%(40000), s$(10)", "s$(5) = \"abc\" + \"def\""}), 0);
  z.engine.ClearVariables();
  EXPECT_EQ(m.Mem().Read8(Descriptor(7, "w%") + kDimensions), 0);
  EXPECT_EQ(m.Mem().Read8(Descriptor(11, "s$") + kDimensions), 0);
}

// String elements own heap entries with back-pointers: compaction after many
// reassignments moves them and keeps every element's text; ERASE frees them.
TEST_F(ArrayRun, StringArraysAndTheHeap) {
  ASSERT_EQ(Run({"DIM s$(200), t$(2, 2)", "FOR r% = 1 TO 20", "s$(0) = \"A\" + \"\"", "FOR i% = 1 TO 200",
                 "s$(i%) = s$(i% - 1) + \"x\"", "NEXT i%", "NEXT r%", "t$(1, 2) = s$(27)", "a$ = s$(0)",
                 "b$ = s$(200)", "c$ = t$(1, 2)"}),
            0);
  EXPECT_EQ(v.Str("a$"), "A");
  EXPECT_EQ(v.Str("b$"), "A" + std::string(200, 'x'));
  EXPECT_EQ(v.Str("c$"), "A" + std::string(27, 'x'));
  z.heap.CompactStringHeap(0);
  pc::FarPtr d = Descriptor(11, "s$");
  pc::FarPtr data(m.Mem().Read16(d + kData), 0);
  for (uint16_t i = 0; i <= 200; ++i) {
    ASSERT_EQ(z.heap.Text(data + 4u * i), "A" + std::string(i, 'x')) << i;
    pc::FarPtr entry = m.Mem().ReadFar(data + 4u * i);
    ASSERT_EQ(m.Mem().ReadFar(entry), data + 4u * i) << i;  // the back-pointer
  }
  const int32_t before = z.heap.FreCompacted();
  ASSERT_EQ(Run({"ERASE s$()"}), 0);
  // The 201 entries (20301 characters and their heads) are free again.
  EXPECT_GE(z.heap.FreCompacted() - before, 20301 + 201 * 6);
}

TEST_F(ArrayRun, DeleteInsertAndSwap) {
  ASSERT_EQ(Run({"DIM a%(4), s$(3), b%(1)", "FOR i% = 0 TO 4", "a%(i%) = i% + 1", "NEXT i%", "DELETE a%(1)",
                 "INSERT a%(0) = 9", "x0% = a%(0)", "x1% = a%(1)", "x2% = a%(2)", "x4% = a%(4)", "s$(0) = \"a\"",
                 "s$(1) = \"b\" + \"\"", "s$(2) = \"c\"", "s$(3) = \"d\"", "DELETE s$(1)", "INSERT s$(0) = \"z\"",
                 "t$ = s$(0) + s$(1) + s$(2) + s$(3)", "SWAP a%(), b%()", "n% = DIM?(a%())", "m% = DIM?(b%())"}),
            0);
  EXPECT_EQ(v.Long("x0%"), 9);
  EXPECT_EQ(v.Long("x1%"), 1);
  EXPECT_EQ(v.Long("x2%"), 3);
  EXPECT_EQ(v.Long("x4%"), 5);
  EXPECT_EQ(v.Str("t$"), "zacd");
  EXPECT_EQ(v.Long("n%"), 2);
  EXPECT_EQ(v.Long("m%"), 5);
  z.heap.CompactStringHeap(0);
  pc::FarPtr s = Descriptor(11, "s$");
  pc::FarPtr data(m.Mem().Read16(s + kData), 0);
  for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(z.heap.Text(data + 4u * i), std::string(1, "zac"[i]));

  z.engine.ClearVariables();
  EXPECT_EQ(Run({"DIM m%(2, 2)", "DELETE m%(1)"}), 8);
  z.engine.ClearVariables();
  EXPECT_EQ(Run({"DIM c%(20000)", "DELETE c%(1)"}), 35);
}

// INSERT s$(i) = s$(k) stores the text s$(k) held before the elements moved
// up, also when s$(k) is the last element, which falls out.
TEST_F(ArrayRun, InsertOfAnElementOfTheSameArray) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"INSERT s$(0) = s$(3)", "dabc"}, {"INSERT s$(1) = s$(2)", "acbc"}, {"INSERT s$(1) = s$(0)", "aabc"},
      {"INSERT s$(3) = s$(3)", "abcd"}, {"INSERT s$(2) = s$(3)", "abdc"}, {"INSERT s$(0) = s$(1) + \"\"", "babc"}};
  for (const auto& [insert, want] : cases) {
    z.engine.ClearVariables();
    ASSERT_EQ(Run({"DIM s$(3)", "s$(0) = \"a\"", "s$(1) = \"b\"", "s$(2) = \"c\"", "s$(3) = \"d\"", insert,
                   "t$ = s$(0) + s$(1) + s$(2) + s$(3)"}),
              0)
        << insert;
    EXPECT_EQ(v.Str("t$"), want) << insert;
    z.heap.CompactStringHeap(0);
    pc::FarPtr data(m.Mem().Read16(Descriptor(11, "s$") + kData), 0);
    for (unsigned i = 0; i < 4; ++i) {
      EXPECT_EQ(z.heap.Text(data + 4u * i), std::string(1, want[i])) << insert << " " << i;
      EXPECT_EQ(m.Mem().ReadFar(m.Mem().ReadFar(data + 4u * i)), data + 4u * i) << insert << " " << i;
    }
  }
}

// A VAR array parameter takes over the caller's data: undimensioned in the
// caller during the call, back (with the changes, even redimensioned) after.
TEST_F(ArrayRun, ArrayParameters) {
  ASSERT_EQ(Run({"DIM a%(5), s$(2)", "a%(2) = 10", "s$(1) = \"in\"", "@fill(a%(), s$())", "x% = a%(2)",
                 "y% = a%(3)", "t$ = s$(1)", "n% = DIM?(a%())", "@grow(a%())", "k% = DIM?(a%())", "z% = a%(7)",
                 "END", "PROCEDURE fill(VAR v%(), w$())", "  inner% = DIM?(a%())", "  got% = v%(2)",
                 "  v%(2) = v%(2) * 3", "  v%(3) = 4", "  w$(1) = w$(1) + \"side\"", "RETURN",
                 "PROCEDURE grow(VAR v%())", "  ERASE v%()", "  DIM v%(9)", "  v%(7) = 77", "RETURN"}),
            0);
  EXPECT_EQ(v.Long("inner%"), 0);
  EXPECT_EQ(v.Long("got%"), 10);
  EXPECT_EQ(v.Long("x%"), 30);
  EXPECT_EQ(v.Long("y%"), 4);
  EXPECT_EQ(v.Str("t$"), "inside");
  EXPECT_EQ(v.Long("n%"), 6);
  EXPECT_EQ(v.Long("k%"), 10);
  EXPECT_EQ(v.Long("z%"), 77);
  // The formal arrays are not dimensioned again after the returns.
  EXPECT_EQ(m.Mem().Read8(Descriptor(7, "v%") + kDimensions), 0);
}

TEST_F(ArrayRun, ArrayParameterMismatchesAndUnwinding) {
  EXPECT_EQ(Run({"DIM a%(2)", "@p(a%())", "END", "PROCEDURE p(VAR v())", "RETURN"}), 41);
  z.engine.ClearVariables();
  EXPECT_EQ(Run({"x = 1", "@p(x)", "END", "PROCEDURE p(VAR v())", "RETURN"}), 41);
  // An error inside the procedure caught further out still gives the data
  // back to the caller.
  z.engine.ClearVariables();
  EXPECT_EQ(Run({"DIM a%(2)", "a%(1) = 5", "@outer", "END", "PROCEDURE outer", "  TRY", "    @p(a%())", "  CATCH",
                 "  e% = ERR", "RETURN", "PROCEDURE p(VAR v%())", "  v%(1) = 6", "  v%(9) = 1", "RETURN"}),
            0);
  EXPECT_EQ(v.Long("e%"), 9);
  pc::FarPtr d = Descriptor(7, "a%");
  ASSERT_EQ(m.Mem().Read8(d + kDimensions), 1);
  EXPECT_EQ(m.Mem().Read32(pc::FarPtr(m.Mem().Read16(d + kData), 4)), 6u);
}

}  // namespace

