// The structure pass on hand-assembled code: golden jump targets of nested
// block statements, local slots and frame sizes, the tables and the DATA chain
// it fills, and every structure error with its position.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "interp/engine/data_segment.h"
#include "interp/engine/far_block.h"
#include "interp/interp.h"
#include "interp/store/structure_pass.h"
#include "interp/store/tokens.h"
#include "tests/interp/support/fake_pc.h"

namespace {

using zel::store::kHandlerTokenTable;
using zel::store::kTokenHandlerTable;

// Code assembled word by word; Emit returns the byte offset of the token word.
struct Code {
  // Holds the code as the pass reads it: handler words in place of token numbers, mixed with
  // operand words.
  std::vector<uint16_t> words;
  // The returned offset is that of the token word, so the first operand lies at +2, the second at
  // +4, and a statement with one operand ends at +4. The tests compute their expected targets from
  // this.
  uint16_t Emit(uint16_t token, std::initializer_list<uint16_t> operands = {}) {
    uint16_t at = Here();
    words.push_back(kTokenHandlerTable[token]);
    for (uint16_t w : operands) words.push_back(w);
    return at;
  }
  uint16_t Here() const { return static_cast<uint16_t>(2 * words.size()); }
};

// Name operands: byte offsets in their areas.
constexpr uint16_t Dbl(uint16_t i) { return static_cast<uint16_t>(i << 3); }
// The shift gives the element size as a power of two: index 1 lies at byte 4 here, at 1 for Byt,
// at 4 for Proc and at 16 for Label.
constexpr uint16_t Lng(uint16_t i) { return static_cast<uint16_t>(i << 2); }
constexpr uint16_t Byt(uint16_t i) { return i; }
constexpr uint16_t Proc(uint16_t i) { return static_cast<uint16_t>(i << 2); }
constexpr uint16_t Label(uint16_t i) { return static_cast<uint16_t>(i << 4); }

// A test assembles code, lets Run place it and call the pass, then reads the patched words back
// from memory. StartRun is called once by the constructor, so several Run calls in one test act as
// consecutive blocks of one program, with tables and DATA chain carried on.
class StructureTest : public ::testing::Test {
 public:
  StructureTest() : m(zeltest::TestConfig()), fake(m), z(m), pass(z) {
    z.life.RunTimeStartUp();
    // Three names are made in each category the tests refer to, so name operands may use the
    // indexes 0 to 2. They are added before the areas are sized.
    for (unsigned c : {0u, 1u, 3u, 4u, 12u, 19u, 20u, 21u}) {
      for (int i = 0; i < 3; ++i) z.names.AppendName(c, "N" + std::to_string(c) + "_" + std::to_string(i));
    }
    z.store.ResizeVariableAreas();
    pass.StartRun();
  }

  // Places the code (with its end word) in a block of its own and runs the pass.
  int Run(Code c) {
    // c is a copy, so the end word does not appear in the Code object of the caller.
    c.Emit(0);
    pc::FarPtr block = zel::engine::FarAlloc(m, 2u * c.words.size() + 16);
    // Earlier blocks stay allocated because the DATA chain and the tables hold far pointers into
    // them. Word, Signed and Token read the block of the latest Run only.
    blocks.push_back(block);
    for (size_t i = 0; i < c.words.size(); ++i) m.Mem().Write16(block + 2u * i, c.words[i]);
    return pass.CheckProgramStructure(block);
  }
  pc::FarPtr Block() const { return blocks.back(); }
  uint16_t Word(uint16_t off) { return m.Mem().Read16(Block() + off); }
  int16_t Signed(uint16_t off) { return static_cast<int16_t>(Word(off)); }
  // Translates the handler word back to its token number, which shows whether the pass replaced a
  // token by another variant.
  uint16_t Token(uint16_t off) { return kHandlerTokenTable[Word(off)]; }
  uint16_t ErrorOffset() const { return pass.ErrorPosition().off; }

  pc::Machine m;
  zeltest::FakePc fake;
  zel::Interp z;
  zel::store::StructurePass pass;
  std::vector<pc::FarPtr> blocks;
};

TEST_F(StructureTest, IfElseIfChainTargets) {
  Code c;
  // The code lies at if1 0, j1 6, t2 12, j2 18, t3 22 and endif 28. The operands start as 9, an
  // odd number that no target can equal, so an unpatched one would show.
  uint16_t if1 = c.Emit(235, {9});
  c.Emit(601);
  uint16_t j1 = c.Emit(461, {9});
  c.Emit(601);
  uint16_t t2 = c.Emit(237, {9});
  c.Emit(601);
  uint16_t j2 = c.Emit(461, {9});
  uint16_t t3 = c.Emit(237, {9});
  c.Emit(601);
  uint16_t endif = c.Emit(238);
  ASSERT_EQ(Run(c), 0);
  const uint16_t afterEndif = endif + 2;
  // A false test skips the jump that ends its own branch: if1 goes to 10, where the code of the
  // next test begins.
  EXPECT_EQ(Word(if1 + 2), j1 + 4) << "false: after the next jump";
  EXPECT_EQ(Word(j1 + 2), afterEndif);
  EXPECT_EQ(Word(t2 + 2), j2 + 4);
  EXPECT_EQ(Word(j2 + 2), afterEndif);
  // The last test has no further branch to try, so when false it goes to 30, just after ENDIF.
  EXPECT_EQ(Word(t3 + 2), afterEndif);

  // Plain IF, and IF with ELSE.
  Code d;
  uint16_t a = d.Emit(235, {0});
  uint16_t e1 = d.Emit(238);
  uint16_t b = d.Emit(235, {0});
  uint16_t els = d.Emit(236, {0});
  d.Emit(601);
  uint16_t e2 = d.Emit(238);
  ASSERT_EQ(Run(d), 0);
  EXPECT_EQ(Word(a + 2), e1 + 2);
  // With b at 6, the ELSE at 10 and its ENDIF at 16, a false test enters the ELSE part at 14. The
  // true part runs into the ELSE token, whose jump leads to 18.
  EXPECT_EQ(Word(b + 2), els + 4);
  EXPECT_EQ(Word(els + 2), e2 + 2);
}

TEST_F(StructureTest, LoopsAcceptAnyCloserAndPatchExits) {
  Code c;
  uint16_t w = c.Emit(228);
  uint16_t test = c.Emit(229, {0});
  uint16_t wend = c.Emit(230, {0});
  uint16_t rep = c.Emit(233);
  // The opener and closer need not be a matching pair: the closer jumps back to just after
  // whatever loop is innermost, here to 12 behind the REPEAT at 10.
  uint16_t loop = c.Emit(232, {0});  // REPEAT ... LOOP
  uint16_t d = c.Emit(231);
  uint16_t ex1 = c.Emit(149, {0});
  uint16_t inIf = c.Emit(235, {0});
  uint16_t ex2 = c.Emit(149, {0});
  c.Emit(238);
  uint16_t until = c.Emit(234, {0});  // DO ... UNTIL
  ASSERT_EQ(Run(c), 0);
  // The failing test leaves the loop at 10, behind the closer and its operand, and the closer
  // returns to 2, behind the WHILE word.
  EXPECT_EQ(Word(test + 2), wend + 4);
  EXPECT_EQ(Word(wend + 2), w + 2);
  EXPECT_EQ(Word(loop + 2), rep + 2);
  EXPECT_EQ(Word(until + 2), d + 2);
  EXPECT_EQ(Word(ex1 + 2), until + 4);
  // The IF around the second exit does not count as a loop; both exits leave the DO at 36, after
  // its closer at 32. In this kind of loop the exit keeps its token.
  EXPECT_EQ(Word(ex2 + 2), until + 4);
  EXPECT_EQ(Token(ex2), 149);
  EXPECT_NE(Word(inIf + 2), 0);
}

TEST_F(StructureTest, ExitInsideIfAndSelectOfForBecomesForKind) {
  Code c;
  uint16_t f = c.Emit(245, {Lng(0), 0, 0});
  c.Emit(910, {0});
  c.Emit(904, {0});
  c.Emit(907, {0});
  c.Emit(235, {0});
  // This exit is nested in an IF within a SELECT, the next one sits directly in the FOR. Both
  // become token 607, since the innermost loop decides the kind and not the innermost block.
  uint16_t ex1 = c.Emit(149, {0});
  c.Emit(238);
  c.Emit(912);
  uint16_t ex2 = c.Emit(149, {0});
  uint16_t n = c.Emit(248, {Lng(0), 0, 0});
  ASSERT_EQ(Run(c), 0);
  const uint16_t afterNext = n + 8;
  EXPECT_EQ(Token(ex1), 607);
  EXPECT_EQ(Token(ex2), 607);
  EXPECT_EQ(Word(ex1 + 2), afterNext);
  EXPECT_EQ(Word(ex2 + 2), afterNext);
  // The third operand of FOR and of NEXT holds the jump target. FOR lies at 0 and NEXT at 36, so
  // the exit goes to 44 and the loop restarts at 8.
  EXPECT_EQ(Word(f + 6), afterNext) << "FOR exit target";
  EXPECT_EQ(Word(n + 6), f + 8) << "NEXT loop start";
}

TEST_F(StructureTest, SelectCaseDefaultTargets) {
  Code c;
  uint16_t sel = c.Emit(910, {0});
  uint16_t h1 = c.Emit(904, {0});
  c.Emit(601);
  uint16_t t1 = c.Emit(907, {0});
  c.Emit(601);
  uint16_t h2 = c.Emit(904, {0});
  c.Emit(601);
  uint16_t t2 = c.Emit(907, {0});
  c.Emit(601);
  uint16_t def = c.Emit(911, {0});
  c.Emit(601);
  uint16_t end = c.Emit(912);
  ASSERT_EQ(Run(c), 0);
  EXPECT_EQ(Word(sel + 2), h1 + 4) << "the first case item";
  // The jumps from SELECT and from a failed case land behind the case head, so the head is met
  // only by running out of the case before it. Its own target is therefore the end of the SELECT,
  // at 34.
  EXPECT_EQ(Word(h1 + 2), end);
  EXPECT_EQ(Word(t1 + 2), h2 + 4) << "next case: the items after the next head";
  EXPECT_EQ(Word(h2 + 2), end);
  // Unlike a case head, DEFAULT is entered at its token, 28, and not behind its operand. Its
  // operand gets the end of the SELECT as well.
  EXPECT_EQ(Word(t2 + 2), def) << "to the DEFAULT token itself";
  EXPECT_EQ(Word(def + 2), end);
}

TEST_F(StructureTest, LocalSlotsAndForFrames) {
  // PROCEDURE with two LOCAL doubles and a byte; a double FOR with STEP and a
  // byte FOR with STEP, and references to the locals inside them.
  Code c;
  // The second operand of a variable reference receives its slot, a negative offset. A double
  // takes 10 bytes and a byte 4, so the three locals lie at -10, -20 and -24, and the last of
  // these is also the size in the header.
  uint16_t head = c.Emit(572, {Proc(0), 0, 0});
  uint16_t l0 = c.Emit(815, {Dbl(0), 0});
  uint16_t l1 = c.Emit(815, {Dbl(1), 0});
  uint16_t lb = c.Emit(817, {Byt(0), 0});
  uint16_t before = c.Emit(158, {Dbl(1), 0});
  uint16_t f = c.Emit(270, {Dbl(1), 0, 0});
  // A FOR frame lies between the locals and the top while its loop is open, so references inside
  // it are shifted by the frame: -10 becomes -28 here, and -34 within the second loop.
  uint16_t inside = c.Emit(158, {Dbl(0), 0});
  // Dbl(2) is not declared LOCAL, so the token stays as it is. The 77 must come out as 0, which
  // shows that the slot word is written for globals too.
  uint16_t global = c.Emit(158, {Dbl(2), 77});
  uint16_t fb = c.Emit(264, {Byt(0), 0, 0});
  uint16_t inner = c.Emit(158, {Dbl(0), 0});
  uint16_t nb = c.Emit(267, {Byt(0), 0, 0});
  uint16_t n = c.Emit(273, {Dbl(1), 0, 0});
  uint16_t afterLoops = c.Emit(158, {Dbl(0), 0});
  c.Emit(573);
  ASSERT_EQ(Run(c), 0);
  EXPECT_EQ(Signed(l0 + 4), -10);
  EXPECT_EQ(Signed(l1 + 4), -20);
  EXPECT_EQ(Signed(lb + 4), -24);
  EXPECT_EQ(Signed(head + 6), -24) << "local-area size in the header";
  EXPECT_EQ(Signed(before + 4), -20);
  EXPECT_EQ(Token(before), 701) << "local twin";
  EXPECT_EQ(Token(f), 774);
  EXPECT_EQ(Signed(f + 4), -20) << "the FOR's own variable before its frame";
  EXPECT_EQ(Signed(inside + 4), -10 - 18) << "double STEP frame: 18 bytes";
  EXPECT_EQ(Token(global), 158);
  EXPECT_EQ(Signed(global + 4), 0);
  EXPECT_EQ(Token(fb), 768);
  EXPECT_EQ(Signed(fb + 4), -24 - 18);
  EXPECT_EQ(Signed(inner + 4), -10 - 18 - 6) << "byte STEP frame: 6 bytes, as the engine pushes";
  EXPECT_EQ(Token(nb), 771);
  // NEXT still sees its own frame, so the byte variable is at -24 - 18 - 6 = -48 here.
  EXPECT_EQ(Signed(nb + 4), -24 - 18 - 6);
  EXPECT_EQ(Token(n), 777);
  // With both loops closed their frames no longer count, and the local is back at its plain slot.
  EXPECT_EQ(Signed(afterLoops + 4), -10);
  // The procedure table points after the header's operands.
  EXPECT_EQ(m.Mem().ReadFar(z.store.Area(12) + Proc(0)), pc::FarPtr(Block().seg, head + 8));
}

TEST_F(StructureTest, FrameSizesAgreeWithTheEngine) {
  struct Row {
    unsigned type;
    int16_t to, step, downto;
  };
  // The TO and DOWNTO frames of a type are equally large. STEP adds 8 bytes for type 0, 4 for type
  // 1 and 2 for types 3 and 4.
  for (Row r : {Row{0, 10, 18, 10}, Row{1, 6, 10, 6}, Row{3, 4, 6, 4}, Row{4, 4, 6, 4}}) {
    EXPECT_EQ(zel::store::ForFrameSize(r.type, 0), r.to) << r.type;
    EXPECT_EQ(zel::store::ForFrameSize(r.type, 1), r.step) << r.type;
    EXPECT_EQ(zel::store::ForFrameSize(r.type, 2), r.downto) << r.type;
  }
}

TEST_F(StructureTest, DeffnTryAndFunctionBodies) {
  Code c;
  uint16_t head = c.Emit(914, {Proc(0), 0, 0});
  uint16_t par = c.Emit(848, {Lng(0), 0});
  uint16_t jump = c.Emit(974, {0});
  // The inner function numbers its slots from zero again: its double parameter gets -10 whatever
  // the outer function has used, and its header gets its own size.
  uint16_t fn = c.Emit(972, {Proc(1), 0, 0});
  uint16_t fpar = c.Emit(847, {Dbl(0), 0});
  // The same name is referred to here and again after the inner body. Only the second reference
  // may become the local form, 687, because the locals of the outer function come back when the
  // inner one ends.
  uint16_t useParam = c.Emit(36, {Lng(0), 0});
  uint16_t ret = c.Emit(970);
  uint16_t afterFn = c.Emit(36, {Lng(0), 0});
  uint16_t t = c.Emit(1045, {0, 0});
  uint16_t ctch = c.Emit(1046);
  c.Emit(970);
  c.Emit(962);
  ASSERT_EQ(Run(c), 0);
  EXPECT_EQ(Signed(par + 4), -6);
  EXPECT_EQ(Signed(fpar + 4), -10);
  EXPECT_EQ(Signed(fn + 6), -10);
  // The jump sits at 14 and the inner body ends with the RETURN at 38, so the outer function
  // continues at 40.
  EXPECT_EQ(Word(jump + 2), ret + 2) << "flow jumps over the DEFFN body";
  EXPECT_EQ(Token(useParam), 36) << "the function's locals are hidden in the DEFFN body";
  EXPECT_EQ(Token(afterFn), 687);
  EXPECT_EQ(Signed(afterFn + 4), -6);
  // The frame takes 14 bytes below the parameter at -6, hence -20, and the header of the outer
  // function must include it.
  EXPECT_EQ(Signed(t + 4), -20) << "TRY frame slot";
  EXPECT_EQ(Word(t + 2), ctch + 2);
  EXPECT_EQ(Token(ctch), 1047) << "CATCH in a function";
  EXPECT_EQ(Signed(head + 6), -20);
  EXPECT_EQ(m.Mem().ReadFar(z.store.Area(19) + Proc(1)), pc::FarPtr(Block().seg, fn + 8));
}

TEST_F(StructureTest, DataChainRunsThroughBlocksAndLabelsKeepTheTail) {
  Code b0;
  // The first two operands are the link, filled with junk here to show that it is overwritten. The
  // third is the text length in bytes: 3 takes two words, so the pass must round up to find the
  // label at 12.
  uint16_t d0 = b0.Emit(666, {0xAAAA, 0xBBBB, 3, 0x4241, 0x43});
  uint16_t lab = b0.Emit(984, {Label(0)});
  ASSERT_EQ(Run(b0), 0);
  pc::FarPtr block0 = Block();
  Code b1;
  uint16_t d1 = b1.Emit(666, {0, 0, 0});
  // StartRun is not called between the blocks, so the pass still knows the tail of the chain and
  // links this DATA to the one in the first block. A length of 0 has no text words.
  ASSERT_EQ(Run(b1), 0);
  pc::FarPtr block1 = Block();
  Code b2;
  b2.Emit(601);
  uint16_t d2 = b2.Emit(666, {0, 0, 1, 0x31});
  ASSERT_EQ(Run(b2), 0);
  pc::FarPtr block2 = Block();
  pc::Memory& mem = m.Mem();
  pc::FarPtr head(z.dataSeg, zel::engine::ds::kDataChainHead);
  EXPECT_EQ(mem.ReadFar(head), block0 + (d0 + 2));
  EXPECT_EQ(mem.ReadFar(block0 + (d0 + 2)), block1 + (d1 + 2));
  // Links point to the link field of the next DATA, 2 bytes past its token, and not to the token
  // itself. The third DATA lies at offset 2 of its block, so the link to it ends in 4.
  EXPECT_EQ(mem.ReadFar(block1 + (d1 + 2)), block2 + (d2 + 2));
  EXPECT_EQ(mem.Read32(block2 + (d2 + 2)), 0u);
  pc::FarPtr entry = z.store.Area(21) + Label(0);
  EXPECT_EQ(mem.ReadFar(entry), block0 + (lab + 4));
  EXPECT_EQ(mem.ReadFar(entry + 4), block0 + (d0 + 2)) << "the tail as it stood at the label";
}

// One faulty program and the place where the pass must report it. The code is a list of
// statements, each a token with its operand words.
struct ErrorCase {
  const char* name;
  std::vector<std::pair<uint16_t, std::vector<uint16_t>>> code;
  int error;
  int at;  // index of the statement whose operand position is reported
  // A delta of 8 lies behind a token with three operands, as for an unclosed FOR or PROCEDURE.
  int posDelta;  // added to the token offset (2 = its first operand word)
};

TEST_F(StructureTest, EveryStructureErrorAtItsPosition) {
  // The same number can come from opposite faults: 1 stands both for an IF left open and for an
  // ENDIF without one. The reported position tells them apart, which is why it is checked for
  // every case.
  const std::vector<ErrorCase> cases = {
      {"open IF", {{235, {0}}}, 1, 0, 2},
      {"ENDIF without IF", {{601, {}}, {238, {}}}, 1, 1, 2},
      {"ELSE without IF", {{236, {0}}}, 1, 0, 2},
      {"open ELSE", {{235, {0}}, {236, {0}}}, 2, 1, 2},
      {"ENDSELECT right after SELECT", {{910, {0}}, {912, {}}}, 3, 1, 2},
      {"CASE after DEFAULT", {{910, {0}}, {904, {0}}, {907, {0}}, {911, {0}}, {904, {0}}}, 3, 4, 2},
      {"DEFAULT without SELECT", {{911, {0}}}, 3, 0, 2},
      {"open CASE", {{910, {0}}, {904, {0}}, {907, {0}}}, 4, 2, 2},
      {"open FOR", {{245, {0, 0, 0}}, {601, {}}}, 6, 0, 8},
      {"open WHILE", {{228, {}}, {229, {0}}}, 9, 1, 2},
      {"WEND without loop", {{230, {0}}}, 9, 0, 2},
      {"open REPEAT", {{233, {}}}, 12, 0, 2},
      {"UNTIL without loop", {{234, {0}}}, 12, 0, 2},
      {"EXIT outside loop", {{235, {0}}, {149, {0}}}, 13, 1, 2},
      {"EXIT in a procedure, loop outside",
       {{228, {}}, {229, {0}}, {230, {0}}, {572, {Proc(0), 0, 0}}, {149, {0}}},
       13,
       4,
       2},
      {"NEXT of another variable", {{245, {Lng(0), 0, 0}}, {248, {Lng(1), 0, 0}}}, 14, 1, 2},
      {"NEXT of another type", {{245, {Lng(0), 0, 0}}, {260, {0, 0, 0}}}, 14, 1, 2},
      {"NEXT inside an open IF", {{245, {Lng(0), 0, 0}}, {235, {0}}, {248, {Lng(0), 0, 0}}}, 14, 2, 2},
      {"open PROCEDURE", {{572, {Proc(0), 0, 0}}}, 15, 0, 8},
      {"RETURN without PROCEDURE", {{573, {}}}, 15, 0, 2},
      {"PROCEDURE twice",
       {{572, {Proc(1), 0, 0}}, {573, {}}, {572, {Proc(1), 0, 0}}, {573, {}}},
       17,
       2,
       2},
      {"label twice", {{984, {Label(1)}}, {984, {Label(1)}}}, 17, 1, 2},
      {"open DO", {{231, {}}}, 18, 0, 2},
      {"open SELECT without CASE", {{910, {0}}}, 18, 0, 2},
      {"LOOP without loop", {{232, {0}}}, 18, 0, 2},
      {"open ELSE IF test", {{237, {0}}}, 18, 0, 2},
      {"RETURN value outside FUNCTION", {{970, {}}}, 19, 0, 2},
      {"string RETURN in numeric FUNCTION", {{914, {Proc(2), 0, 0}}, {971, {}}}, 19, 1, 2},
      {"open FUNCTION", {{914, {Proc(2), 0, 0}}}, 20, 0, 8},
      {"ENDFUNC without FUNCTION", {{962, {}}}, 20, 0, 2},
      {"TRY in the main program", {{1045, {0, 0}}}, 21, 0, 2},
      {"LOCAL in the main program", {{815, {0, 0}}}, 15, 0, 2},
      {"LOCAL in a loop of the main program", {{231, {}}, {792, {0, 0}}, {232, {0}}}, 15, 1, 2},
      {"TRY inside a loop of a procedure", {{572, {Proc(2), 0, 0}}, {231, {}}, {1045, {0, 0}}}, 21, 2, 2},
      {"CATCH without TRY in a procedure", {{572, {Proc(2), 0, 0}}, {1046, {}}}, 15, 0, 8},
      {"open TRY", {{572, {Proc(2), 0, 0}}, {1045, {0, 0}}, {573, {}}}, 21, 1, 2},
      {"old ON ERROR form", {{601, {}}, {1005, {}}}, 22, 1, 2},
  };
  for (const ErrorCase& e : cases) {
    SCOPED_TRACE(e.name);
    // Fresh tables for every case.
    for (unsigned cat : {12u, 19u, 20u, 21u})
      m.Mem().Fill(z.store.Area(cat), 0, size_t(z.store.AreaNameCount(cat)) * zel::store::kAreaElementSize[cat]);
    // The pass starts anew together with the cleared tables, because the cases reuse names;
    // Proc(2), for one, is defined in several of them.
    pass.StartRun();
    Code c;
    std::vector<uint16_t> offsets;
    for (const auto& [token, ops] : e.code) {
      // Taken before the words are added, so it is the offset of the token. In "NEXT of another
      // variable" the FOR fills 8 bytes, statement 1 starts at 8, and the error is expected at 10.
      offsets.push_back(c.Here());
      // Does the work of Emit by hand, since the operands are in a vector and Emit takes an
      // initializer_list.
      c.words.push_back(kTokenHandlerTable[token]);
      c.words.insert(c.words.end(), ops.begin(), ops.end());
    }
    EXPECT_EQ(Run(c), e.error);
    EXPECT_EQ(pass.ErrorPosition().seg, Block().seg);
    EXPECT_EQ(ErrorOffset(), offsets[e.at] + e.posDelta);
    // The highest error number in the cases is 22, so 23 messages are enough to cover the numbers
    // from 0 up.
    EXPECT_EQ(zel::store::kStructureMessages.size(), 23u);
  }
}

TEST_F(StructureTest, DeepNestingIsRefusedNotWrittenPastTheBuffer) {
  Code c;
  // None of the 1200 DO loops is closed. The pass must answer with an ordinary structure error,
  // the same 18 that a single open DO gives.
  for (int i = 0; i < 1200; ++i) c.Emit(231);
  EXPECT_EQ(Run(c), 18);
  // The pass still works afterwards and its tables were released.
  Code ok;
  ok.Emit(231);
  ok.Emit(232, {0});
  // Run again without a new StartRun, so nothing left over from the refused program may disturb
  // this small valid loop.
  EXPECT_EQ(Run(ok), 0);
}

}  // namespace
