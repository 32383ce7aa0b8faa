// A compiled program started by the machine's own DOS: the process block, the
// program stack DOS reports, the private stack and the allocation state that
// the exit chain hands back.
#include <gtest/gtest.h>

#include "pc/dos/dos.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"

namespace {

using runtime::Runtime;

uint16_t Dos21(pc::Machine& m, uint16_t ax, uint16_t bx = 0) {
  pc::Regs r;
  r.SetAX(ax);
  r.SetBX(bx);
  m.Int(0x21, r);
  return r.Carry() ? 0xFFFF : r.AX();
}

TEST(RealDos, StartsAndEndsACompiledProgram) {
  pc::MachineConfig cfg;
  cfg.virtualTime = true;
  cfg.environment = {"87=no"};
  pc::Machine m(cfg);
  // The state the program finds: last fit, upper memory linked.
  Dos21(m, 0x5803, 1);
  Dos21(m, 0x5801, 2);
  const uint16_t strategyBefore = Dos21(m, 0x5800);
  const uint16_t linkBefore = Dos21(m, 0x5802) & 0xFF;

  static constexpr runtime::ModuleRoutine kInit[] = {runtime::StringHeapInit};
  runtime::LinkConstants link;
  link.stringVariables = 1;
  link.localFrameBytes = 300;
  link.initList = kInit;
  bool ran = false;
  const int code = m.dos().RunProgram("C:\\RT.EXE", " tail", runtime::CompiledProgram(link, [&](Runtime& rt) -> int16_t {
    ran = true;
    EXPECT_EQ(rt.PspSegment(), m.dos().CurrentPsp());
    EXPECT_EQ(rt.mem().ReadString(pc::FarPtr(rt.PspSegment(), 0x81)), " tail");
    EXPECT_NE(rt.PrivateStackSegment(), 0);
    EXPECT_EQ(rt.CoprocessorLevel(), 0);
    EXPECT_EQ(Dos21(m, 0x5800), 0x81);
    // The process kept its image and the stack; the rest went back to DOS.
    const uint16_t mcb = static_cast<uint16_t>(rt.PspSegment() - 1);
    const pc::FarPtr stack = m.dos().ProgramStack();
    EXPECT_EQ(rt.mem().Read16(pc::FarPtr(mcb, 3)),
              uint16_t(stack.seg - rt.PspSegment()) + (uint32_t(stack.off) + 31) / 16);
    runtime::AssignStringSlot(rt, rt.StringVariable(0), runtime::TempFromCodeLiteral(rt, "x"));
    EXPECT_EQ(runtime::StringText(rt, rt.StringVariable(0)), "x");
    rt.RuntimeError(-8);
  }));
  EXPECT_TRUE(ran);
  EXPECT_EQ(code, 248);
  EXPECT_EQ(Dos21(m, 0x5800), strategyBefore);
  EXPECT_EQ(Dos21(m, 0x5802) & 0xFF, linkBefore);
}

}  // namespace
