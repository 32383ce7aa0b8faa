// Variables, operators, strings and memory access run from code the line
// checker made: each case checks its lines, runs them and reads the variable
// areas or the memory they wrote.
#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <string>
#include <vector>

#include "interp/engine/engine.h"
#include "interp/engine/far_block.h"
#include "interp/engine/variables.h"
#include "interp/interp.h"
#include "interp/store/tokens.h"
#include "tests/interp/support/checked_run.h"

namespace {

using zel::engine::Engine;

struct Values : zeltest::CheckedRun {
  // Raw words go in as they stand: each token as its handler word, then its
  // operands (operandsAfterFirst of them after the first token).
  void Raw(std::initializer_list<uint16_t> tokensAndOperands, unsigned operandsAfterFirst = 0) {
    bool first = true;
    unsigned left = 0;
    for (uint16_t w : tokensAndOperands) {
      if (left > 0) {
        words.push_back(w);
        --left;
        continue;
      }
      words.push_back(z.engine.HandlerWordOfToken(w));
      left = first ? operandsAfterFirst : zel::store::kOperandCountTable[w];
      first = false;
    }
  }
};

// In-place updates wrap around in their width; DIV truncates toward zero with
// the width's own signedness; shifts are logical.
TEST_F(Values, IntegerUpdatesWrapInTheirWidth) {
  Run({"a%=2147483647", "INC a%", "b%=-7", "b% /= 2", "c%=1", "SHL c%,33", "d%=5", "d% *= -3",
       "w&=-32768", "DEC w&", "v&=-7", "DIV v&,2", "u&=-1", "SHR u&,8", "t&=300", "t& *= 300",
       "x|=0", "DEC x|", "y|=200", "DIV y|,3", "q|=200", "q| += 100", "r|=1", "SHL r|,9",
       "f!=0", "f! |= 1", "g!=-1", "g! ^= 1"});
  EXPECT_EQ(v.Long("a%"), INT32_MIN);
  EXPECT_EQ(v.Long("b%"), -3);
  EXPECT_EQ(v.Long("c%"), 2);
  EXPECT_EQ(v.Long("d%"), -15);
  EXPECT_EQ(v.Word("w&"), 32767);
  EXPECT_EQ(v.Word("v&"), -3);
  EXPECT_EQ(v.Word("u&"), 255);
  EXPECT_EQ(v.Word("t&"), static_cast<int16_t>(90000 & 0xFFFF));
  EXPECT_EQ(v.Byte("x|"), 255);
  EXPECT_EQ(v.Byte("y|"), 66);
  EXPECT_EQ(v.Byte("q|"), 44);
  EXPECT_EQ(v.Byte("r|"), 0);
  EXPECT_NE(v.Bool("f!"), 0);
  EXPECT_EQ(v.Bool("g!"), 0);
}

TEST_F(Values, DivisionByZeroRaisesOne) {
  for (const char* line : {"DIV a%,0", "DIV w&,0", "DIV b|,0", "a% = 5 \\ 0", "a% = 5 % 0", "x# = 1 / 0"}) {
    words.clear();
    Line(line);
    EXPECT_EQ(Run(), 1) << line;
  }
}

// Integer operators and functions as the checker compiles them.
TEST_F(Values, IntegerExpressions) {
  struct Case {
    const char* expr;
    int32_t value;
  };
  const Case cases[] = {
      {"-7 \\ 2", -3},          {"-7 % 2", -1},          {"7 % -2", 1},           {"1 << 33", 2},
      {"-1 >> 28", 15},         {"12 AND 10", 8},        {"12 OR 3", 15},         {"12 XOR 10", 6},
      {"NOT 0", -1},            {"~5", -6},              {"&HFF", 255},           {"2 < 3", -1},
      {"3 <= 2", 0},            {"2 <> 2", 0},           {"!0", -1},              {"ROL($80000001, 1)", 3},
      {"ROR(1, 1)", INT32_MIN}, {"SHR&(-1, 8)", 255},    {"BTST($10000, 16)", -1}, {"BSET(0, 31)", INT32_MIN},
      {"CARD(-1)", 65535},      {"WORD(65535)", -1},     {"BYTE(-1)", 255},       {"MAKELONG(1, 2)", 131073}, {"MAKELONG(-1, 0)", 65535},
      {"1 / 4 == 0.25", -1},    {"\"abc\" < \"abd\"", -1}, {"\"ab\" < \"abc\"", -1}, {"\"b\" > \"abc\"", -1},
      {"\"abc\" = \"abc\"", -1}, {"\"\" <> \"\"", 0},     {"\"a\" + \"b\" = \"ab\"", -1},
  };
  for (const Case& c : cases) {
    words.clear();
    std::string line = std::string("r% = ") + c.expr;
    Line(line);
    ASSERT_EQ(Run(), 0) << line;
    EXPECT_EQ(v.Long("r%"), c.value) << line;
  }
}

TEST_F(Values, DoubleUpdatesAndExpressions) {
  Run({"x#=1.5", "x# += 2", "x# *= 2", "INC x#", "y#=(1+2)*3/4-1", "z#=10", "z# /= 4", "DEC z#",
       "n#=-5", "n# -= 0"});
  EXPECT_EQ(v.Double("x#"), 8.0);
  EXPECT_EQ(v.Double("y#"), 1.25);
  EXPECT_EQ(v.Double("z#"), 1.5);
  EXPECT_EQ(v.Double("n#"), -5.0);
}

TEST_F(Values, StringsAssignConcatenateAndSwap) {
  Run({"a$=\"Hello\"", "b$=a$+\", \"+\"world\"", "c$=b$", "SWAP a$,c$", "e$=\"\""});
  EXPECT_EQ(v.Str("a$"), "Hello, world");
  EXPECT_EQ(v.Str("b$"), "Hello, world");
  EXPECT_EQ(v.Str("c$"), "Hello");
  EXPECT_EQ(v.Str("e$"), "");
  // No temporary survives the statements.
  for (unsigned i = 0; i < 100; ++i) EXPECT_EQ(m.Mem().Read32(z.heap.TemporarySlot(i)), 0u) << i;
}

// FRE() reports the rest of the current block; FRE(x) compacts first and so
// regains what dropped strings left behind.
TEST_F(Values, FreWithAndWithoutCompaction) {
  EXPECT_EQ(Run({"a$=\"0123456789\"+\"0123456789\"", "a$=\"\"", "n%=FRE()", "k%=FRE(0)", "j%=FRE()"}), 0);
  EXPECT_GT(v.Long("n%"), 0);
  EXPECT_LT(v.Long("n%"), 32768);
  EXPECT_GE(v.Long("k%"), v.Long("n%") + 20);
  EXPECT_EQ(v.Long("j%"), v.Long("k%"));
}

// A concatenation whose allocation compacts the heap: its sources move, and
// the result must be read from where they are afterwards.
TEST_F(Values, ConcatenationSurvivesCompaction) {
  Line("c$=a$+b$");
  z.store.ResizeVariableAreas();
  resized = true;
  pc::FarPtr garbage = z.heap.TempString(std::string(8000, 'g'));
  z.heap.SetString(v.Var(5, "a$"), std::string(5000, 'A'));
  z.heap.SetString(v.Var(5, "b$"), std::string(5000, 'B'));
  z.heap.FreeTempString(garbage);
  z.heap.FreeTempString(z.heap.TempString(std::string(12000, 'h')));
  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(v.Str("c$") == std::string(5000, 'A') + std::string(5000, 'B'));
  EXPECT_TRUE(v.Str("a$") == std::string(5000, 'A'));
}

// Making the areas again moves the string descriptors: their entries follow,
// so a later compaction writes the new descriptors, not freed memory.
TEST_F(Values, StringsSurviveNewAreasAndCompaction) {
  Run({"a$=\"kept\"+\" text\"", "b$=\"other\""});
  pc::FarPtr before = v.Var(5, "a$");
  Line("zz$=\"new name\"");  // one more string name: every area gets a new block
  z.store.ResizeVariableAreas();
  ASSERT_NE(v.Var(5, "a$"), before);
  z.heap.SetString(v.Var(5, "b$"), "");  // a hole below a$'s entry
  z.heap.CompactStringHeap(0);
  EXPECT_EQ(v.Str("a$"), "kept text");
  pc::FarPtr entry = m.Mem().ReadFar(v.Var(5, "a$"));
  EXPECT_EQ(m.Mem().ReadFar(entry), v.Var(5, "a$"));  // the back-pointer names the new slot
}

TEST_F(Values, SingleBracesConvert) {
  pc::FarPtr buf = zel::engine::FarAlloc(m, 16);
  const std::string addr = std::to_string(buf.seg) + ":" + std::to_string(buf.off);
  struct Case {
    const char* value;
    int error;
    uint32_t bits;
  };
  const Case cases[] = {{"1", 0, 0x3F800000}, {"-2.5", 0, 0xC0200000}, {"1E-50", 0, 0}, {"0", 0, 0}, {"1E40", 5, 0}};
  for (const Case& c : cases) {
    words.clear();
    m.Mem().Write32(buf, 0x12345678);
    Line("SINGLE{" + addr + "} = " + c.value);
    ASSERT_EQ(Run(), c.error) << c.value;
    if (c.error == 0) {
      EXPECT_EQ(m.Mem().Read32(buf), c.bits) << c.value;
    }
  }
  // Reading: 1.0 exactly, and a pattern whose exponent and top 7 mantissa bits are 0 reads as 0.
  m.Mem().Write32(buf, 0x3F800000);
  m.Mem().Write32(buf + 4, 0x0000FFFF);
  words.clear();
  Line("x# = SINGLE{" + addr + "}");
  Line("y# = SINGLE{" + std::to_string(buf.seg) + ":" + std::to_string(buf.off + 4) + "}");
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(v.Double("x#"), 1.0);
  EXPECT_EQ(v.Double("y#"), 0.0);
  EXPECT_EQ(zel::engine::SingleToDouble(0x3F800000), std::bit_cast<uint64_t>(1.0));
}

TEST_F(Values, MemoryAccessReachesVideoAndBiosData) {
  m.Mem().Write16(pc::FarPtr(0x40, 0x13), 640);
  Run({"POKE $B800:0, 65", "DPOKE $B800:2, $1234", "LPOKE $B800:4, -2", "k% = DPEEK($40:$13)",
       "p% = PEEK($B800:0)", "q% = INT{$B800:6}", "u% = CARD{$B800:6}", "l% = LPEEK($B800:2)"});
  pc::Memory& mem = m.Mem();
  EXPECT_EQ(mem.Read8(0xB8000), 65);
  EXPECT_EQ(mem.Read16(0xB8002), 0x1234);
  EXPECT_EQ(mem.Read32(0xB8004), 0xFFFFFFFEu);
  EXPECT_EQ(v.Long("k%"), 640);
  EXPECT_EQ(v.Long("p%"), 65);
  EXPECT_EQ(v.Long("q%"), -1);
  EXPECT_EQ(v.Long("u%"), 65535);
  EXPECT_EQ(v.Long("l%"), static_cast<int32_t>(0xFFFE1234u));
}

// BMOVE does not smear in either direction; the fills and combines leave a
// trailing odd byte or word remainder alone.
TEST_F(Values, BlockMoveFillAndCombine) {
  pc::FarPtr buf = zel::engine::FarAlloc(m, 64);
  pc::Memory& mem = m.Mem();
  const std::string s = std::to_string(buf.seg) + ":";
  auto at = [&](unsigned off) { return s + std::to_string(buf.off + off); };
  for (unsigned i = 0; i < 64; ++i) mem.Write8(buf + i, static_cast<uint8_t>(i));
  Run({"BMOVE " + at(0) + ", " + at(2) + ", 10", "BMOVE " + at(22) + ", " + at(20) + ", 10",
       "MEMWFILL " + at(40) + ", 5, $ABCD", "MEMAND " + at(32) + ", " + at(50) + ", 3"});
  for (unsigned i = 0; i < 10; ++i) EXPECT_EQ(mem.Read8(buf + 2 + i), i) << i;
  for (unsigned i = 0; i < 10; ++i) EXPECT_EQ(mem.Read8(buf + 20 + i), 22 + i) << i;
  EXPECT_EQ(mem.Read16(buf + 40), 0xABCD);
  EXPECT_EQ(mem.Read16(buf + 42), 0xABCD);
  EXPECT_EQ(mem.Read8(buf + 44), 44);
  for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(mem.Read8(buf + 50 + i), (50 + i) & (32 + i)) << i;
  EXPECT_EQ(mem.Read8(buf + 53), 53);
}

// Updates through references on the operand stack, one-bit boolean updates and SWAPs.
TEST_F(Values, ReferencesAndSwaps) {
  Run({"a%=10", "b%=20", "SWAP a%,b%", "x#=1", "y#=2", "SWAP x#,y#", "f!=7"});
  words.clear();
  const uint16_t a = static_cast<uint16_t>(zeltest::VariableIndex(z, 1, "a%") * 4);
  const uint16_t f = zeltest::VariableIndex(z, 2, "f!");
  Raw({205, a, 0, 4, 5, 0, 496});  // a% += 5 through a reference
  Raw({206, f, 0, 604, 508});       // the reference makes f! exactly 1; AND with 3 keeps bit 0
  Raw({206, f, 0, 601, 508});       // AND with 0 clears bit 0
  Raw({206, f, 0, 602, 509});       // XOR with nonzero toggles it back
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(v.Long("a%"), 25);
  EXPECT_EQ(v.Long("b%"), 10);
  EXPECT_EQ(v.Double("x#"), 2.0);
  EXPECT_EQ(v.Double("y#"), 1.0);
  EXPECT_EQ(v.Bool("f!"), 1);
}

TEST_F(Values, ClearEmptiesVariablesAndStrings) {
  for (const char* l : {"a%=5", "x#=2", "w&=3", "s$=\"text\""}) Line(l);
  Raw({602, 845, 950});  // OPTION BASE 1, CLEAR
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(v.Long("a%"), 0);
  EXPECT_EQ(v.Double("x#"), 0.0);
  EXPECT_EQ(v.Word("w&"), 0);
  EXPECT_EQ(v.Str("s$"), "");
  EXPECT_EQ(m.Mem().ReadFar(v.Var(5, "s$")), z.heap.EmptyEntry());
  EXPECT_EQ(z.vars.optionBase, 0);
  EXPECT_EQ(z.heap.Top().off, 0);
}

TEST_F(Values, ClearInsideALoopRaises56) {
  constexpr uint16_t kOpenFrame = 1047;  // test-only: a LoopFrame of 4 data bytes
  z.engine.RegisterToken(kOpenFrame, [](Engine& e) {
    e.control.PushWord(0);
    e.control.PushWord(0);
    e.control.PushWord(static_cast<uint16_t>(-4));
  });
  Raw({kOpenFrame, 950});
  EXPECT_EQ(Run(), 56);
}

}  // namespace
