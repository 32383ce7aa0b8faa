// Control flow and procedures against their documented behaviour: a LOCAL
// inside a FOR loop, GOTO that would leave its procedure, and SELECT over
// the short constant forms; whole listings run by the built zelbasic, and
// hand-assembled code for the constant forms.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "interp/engine/engine.h"
#include "interp/engine/far_block.h"
#include "interp/interp.h"
#include "interp/store/tokens.h"
#include "tests/interp/support/fake_pc.h"
#include "tests/interp/support/listing_run.h"

namespace {

using Rows = std::vector<std::string>;

// The output rows above the alert and the alert's text row.
using Outcome = zeltest::AlertRun;
using zeltest::RunToAlert;

bool Says(const Outcome& o, const std::string& text) { return o.alert.find(text) != std::string::npos; }

// A LOCAL met inside a FOR loop clears its own slot on every pass; the loop
// frame above the locals stays whole, so the loop runs all its passes and
// RETURN finds its frames.
TEST(ControlFlowAudit, LocalInsideForLoopKeepsTheLoopFrame) {
  Outcome o = RunToAlert({
      "tproc",
      "END",
      "PROCEDURE tproc",
      "  LOCAL s$",
      "  FOR i%=1 TO 3",
      "    LOCAL a%, d",
      "    FOR j&=1 TO 2",
      "      LOCAL t$",
      "      a%=a%+i%",
      "      d=d+0.5",
      "      t$=t$+\"x\"",
      "    NEXT j&",
      "    s$=s$+t$",
      "    PRINT i%;\" \";a%;\" \";d;\" \";t$",
      "  NEXT i%",
      "  PRINT s$;\" \";i%",
      "RETURN",
  });
  EXPECT_TRUE(Says(o, "Program end")) << o.alert;
  EXPECT_EQ(o.rows, (Rows{"1 2 1 x", "2 4 1 x", "3 6 1 x", "xxx 4"}));
}

// GOTO may not leave the current procedure or main program: a label in
// another procedure raises 89, also when no loop is open on either side.
TEST(ControlFlowAudit, GotoIntoAnotherProcedureRaises89) {
  Outcome o = RunToAlert({
      "PRINT \"main\"",
      "zproca",
      "PRINT \"back\"",
      "END",
      "PROCEDURE zproca",
      "  PRINT \"in a\"",
      "  GOTO elsewhere",
      "RETURN",
      "PROCEDURE zprocb",
      "  elsewhere:",
      "  PRINT \"in b\"",
      "RETURN",
  });
  EXPECT_TRUE(Says(o, "GOTO error")) << o.alert;
  EXPECT_EQ(o.rows, (Rows{"main", "in a"}));
}

// Within its own procedure GOTO still leaves loops by the label's loop size.
TEST(ControlFlowAudit, GotoWithinTheProcedureStillWorks) {
  Outcome o = RunToAlert({
      "zproca",
      "END",
      "PROCEDURE zproca",
      "  LOCAL n%",
      "  FOR i%=1 TO 3",
      "    FOR j%=1 TO 3",
      "      INC n%",
      "      IF j%=2 THEN GOTO nexti",
      "    NEXT j%",
      "    nexti:",
      "  NEXT i%",
      "  PRINT n%",
      "RETURN",
  });
  EXPECT_TRUE(Says(o, "Program end")) << o.alert;
  EXPECT_EQ(o.rows, (Rows{"6"}));
}

// --- SELECT over the short constants -----------------------------------------------

struct Code : ::testing::Test {
  Code() : m(zeltest::TestConfig()), fake(m), z(m) {
    z.life.RunTimeStartUp();
    z.heap.InitStringHeap();
    EXPECT_TRUE(z.engine.AllocInterpreterStack());
    code = zel::engine::FarAlloc(m, 0x800);
    z.engine.RegisterToken(4, [](zel::engine::Engine& en) {
      const uint16_t lo = en.FetchWord();
      en.ops.PushLong(static_cast<int32_t>(uint32_t(lo) | uint32_t(en.FetchWord()) << 16));
    });
    // Test-only: records the body that ran.
    z.engine.RegisterToken(19, [](zel::engine::Engine& en) { hit = static_cast<int>(en.FetchWord()); });
  }

  // Token numbers with their operands, written as handler words.
  uint16_t Emit(std::initializer_list<uint16_t> words, bool token = true) {
    const uint16_t at = cursor;
    bool first = token;
    for (uint16_t w : words) {
      m.Mem().Write16(pc::FarPtr(code.seg, cursor), first ? zel::store::kTokenHandlerTable[w] : w);
      first = false;
      cursor = static_cast<uint16_t>(cursor + 2);
    }
    return at;
  }
  void Patch(uint16_t at, uint16_t v) { m.Mem().Write16(pc::FarPtr(code.seg, at), v); }

  pc::Machine m;
  zeltest::FakePc fake;
  zel::Interp z;
  pc::FarPtr code;
  uint16_t cursor = 0x10;
  static inline int hit = 0;
};

// The value lists as the optimiser leaves them: -4..-1 are 883, 882, 881,
// 605; 0..3 are 601-604; 4..8 are 876-880, all without operands.
TEST_F(Code, SelectReadsTheShortConstantForms) {
  struct Case {
    int32_t selector;
    int body;  // 1-4, 5 = DEFAULT
  };
  const Case cases[] = {{-4, 1}, {-3, 1}, {-2, 1}, {-1, 5}, {0, 2}, {1, 5}, {2, 2}, {3, 2},
                        {4, 5}, {8, 3}, {5, 4}, {7, 4}, {100, 4}, {-5, 5}};
  for (const Case& c : cases) {
    cursor = 0x10;
    hit = 0;
    const uint16_t start = Emit({277});
    Emit({4, static_cast<uint16_t>(c.selector), static_cast<uint16_t>(uint32_t(c.selector) >> 16)});
    const uint16_t select = Emit({910, 0});
    // CASE -4 TO -2
    const uint16_t list1 = static_cast<uint16_t>(Emit({904, 0}) + 4);
    Emit({883});
    Emit({905});
    Emit({881});
    const uint16_t end1 = Emit({907, 0});
    Emit({19, 1});
    // CASE 0, 2 TO 3
    const uint16_t case2 = Emit({904, 0});
    Emit({601});
    Emit({906});
    Emit({603});
    Emit({905});
    Emit({604});
    const uint16_t end2 = Emit({907, 0});
    Emit({19, 2});
    // CASE 8
    const uint16_t case3 = Emit({904, 0});
    Emit({880});
    const uint16_t end3 = Emit({907, 0});
    Emit({19, 3});
    // CASE 5 TO
    const uint16_t case4 = Emit({904, 0});
    Emit({877});
    Emit({905});
    const uint16_t end4 = Emit({907, 0});
    Emit({19, 4});
    const uint16_t def = Emit({911, 0});
    Emit({19, 5});
    const uint16_t endSelect = Emit({912});
    Emit({277});
    Emit({0});
    Patch(select + 2, list1);
    Patch(end1 + 2, static_cast<uint16_t>(case2 + 4));
    Patch(end2 + 2, static_cast<uint16_t>(case3 + 4));
    Patch(end3 + 2, static_cast<uint16_t>(case4 + 4));
    Patch(end4 + 2, def);
    for (uint16_t at : {case2, case3, case4, def}) Patch(at + 2, endSelect);
    int error = 0;
    try {
      z.engine.RunProgram(pc::FarPtr(code.seg, start));
    } catch (const zel::ErrorTrapJump& j) {
      error = j.error;
    }
    EXPECT_EQ(error, 0) << c.selector;
    EXPECT_EQ(hit, c.body) << c.selector;
    EXPECT_EQ(z.engine.ops.Top(), 0) << c.selector;
  }
}

}  // namespace
