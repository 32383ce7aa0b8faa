// Machine core: vectors and native handlers (chaining, stubs, self-removal,
// aliased slot addresses), the register-level interrupt call, the CPU model's
// detection answers, the timer's ports, quiet work and poll arming.
#include "pc/machine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/cpu/timer.h"
#include "pc/int86.h"

namespace pc {
namespace {

MachineConfig Config() {
  MachineConfig c;
  c.virtualTime = true;
  return c;
}

class MachineTest : public ::testing::Test {
 protected:
  MachineTest() : m(Config()) {}
  Machine m;
  std::vector<std::string> calls;
};

// A hook in the style of a resident program: it saves the old vector when it is
// installed, does its part, chains to the saved vector and can be unhooked.
TEST_F(MachineTest, HookChainsToSavedVectorAndRestores) {
  FarPtr service = m.AddHandler("service", [&](Regs& r) {
    calls.push_back("service");
    r.SetBX(static_cast<uint16_t>(r.AX() + 1));
  });
  m.SetVector(0x60, service);

  FarPtr saved = m.GetVector(0x60);
  FarPtr hook = m.AddHandler("hook", [&](Regs& r) {
    calls.push_back("hook");
    r.SetAX(static_cast<uint16_t>(r.AX() * 2));
    m.CallFar(saved, r);
  });
  m.SetVector(0x60, hook);

  Regs r;
  r.SetAX(20);
  Int86(m, 0x60, r);
  EXPECT_EQ(calls, (std::vector<std::string>{"hook", "service"}));
  EXPECT_EQ(r.AX(), 40);
  EXPECT_EQ(r.BX(), 41);  // the service saw what the hook passed on

  m.SetVector(0x60, saved);
  calls.clear();
  Int86(m, 0x60, r);
  EXPECT_EQ(calls, (std::vector<std::string>{"service"}));
}

TEST_F(MachineTest, StubAndNullVectorsDoNothing) {
  EXPECT_EQ(m.GetVector(0x60), Machine::kIretStub);
  EXPECT_EQ(m.Mem().Read8(Machine::kIretStub), 0xCF);

  for (FarPtr v : {Machine::kIretStub, FarPtr(0, 0), FarPtr(0x1234, 0x5678)}) {
    m.SetVector(0x61, v);
    Regs r;
    r.eax = 0x12345678;
    r.ds = 0x1111;
    r.es = 0x2222;
    r.eflags = 0x0203;
    Regs before = r;
    Int86(m, 0x61, r);
    EXPECT_EQ(r.eax, before.eax);
    EXPECT_EQ(r.ds, before.ds);
    EXPECT_EQ(r.es, before.es);
    EXPECT_EQ(r.eflags, before.eflags);
  }
}

TEST_F(MachineTest, HandlerThatRemovesItselfFinishesItsRun) {
  FarPtr next = m.AddHandler("next", [&](Regs&) { calls.push_back("next"); });
  m.SetVector(0x62, next);
  FarPtr saved = m.GetVector(0x62);
  FarPtr self;
  std::string tag = "once";  // captured state that must outlive the removal
  self = m.AddHandler("once", [&, tag](Regs& r) {
    m.SetVector(0x62, saved);
    m.RemoveHandler(self);
    calls.push_back(tag);  // still running after its slot was freed
    m.CallFar(saved, r);
  });
  m.SetVector(0x62, self);

  Regs r;
  Int86(m, 0x62, r);
  EXPECT_FALSE(m.IsHandler(self));
  Int86(m, 0x62, r);
  EXPECT_EQ(calls, (std::vector<std::string>{"once", "next", "next"}));
  // The freed slot runs nothing now.
  m.CallFar(self, r);
  EXPECT_EQ(calls.size(), 3u);
}

TEST_F(MachineTest, SlotReachedThroughAnotherSegmentOffset) {
  int runs = 0;
  FarPtr at = m.AddHandler("aliased", [&](Regs&) { ++runs; });
  // The same linear address through other segment values, as a driver with a
  // segment of its own would name it.
  for (uint16_t dseg : {uint16_t{0x0001}, uint16_t{0x0100}, uint16_t{0x0BF0}}) {
    FarPtr alias(static_cast<uint16_t>(at.seg + dseg), static_cast<uint16_t>(at.off - dseg * 16));
    ASSERT_EQ(alias.Linear(), at.Linear());
    EXPECT_TRUE(m.IsHandler(alias));
    Regs r;
    m.CallFar(alias, r);
  }
  EXPECT_EQ(runs, 3);
  // The bytes of the slot are visible in memory.
  EXPECT_EQ(m.Mem().Read8(at), 0xFE);
  EXPECT_EQ(m.Mem().Read8(at + 1), 0x38);
  // An address inside the slot, but not at its start, is no entry.
  EXPECT_FALSE(m.IsHandler(at + 2));
  Regs r;
  m.CallFar(at + 2, r);
  EXPECT_EQ(runs, 3);
}

TEST_F(MachineTest, Int86KeepsWhatTheServiceDidNotTouch) {
  FarPtr h = m.AddHandler("svc", [](Regs& r) {
    // Answers in AX, DX, ES and the carry flag; reads DS:SI.
    r.SetAX(static_cast<uint16_t>(r.ds ^ r.SI()));
    r.SetDX(0xBEEF);
    r.es = 0x4321;
    r.SetCarry(true);
  });
  m.SetVector(0x63, h);
  Regs r;
  r.eax = 0xAAAA0000;
  r.ebx = 0x11112222;
  r.ecx = 0x33334444;
  r.edx = 0x55556666;
  r.esi = 0x77770F0F;
  r.edi = 0x88889999;
  r.ebp = 0xABCDEF01;
  r.ds = 0xF0F0;
  r.es = 0x1234;
  r.fs = 0x5555;
  r.gs = 0x6666;
  r.ss = 0x7777;
  r.eflags = 0x0202 | kFlagDF;
  Int86(m, 0x63, r);
  EXPECT_EQ(r.eax, 0xAAAAFFFFu);  // only the low word written
  EXPECT_EQ(r.edx, 0x5555BEEFu);
  EXPECT_EQ(r.es, 0x4321);
  EXPECT_TRUE(r.Carry());
  EXPECT_TRUE(r.eflags & kFlagDF);
  EXPECT_EQ(r.ebx, 0x11112222u);
  EXPECT_EQ(r.ecx, 0x33334444u);
  EXPECT_EQ(r.esi, 0x77770F0Fu);
  EXPECT_EQ(r.edi, 0x88889999u);
  EXPECT_EQ(r.ebp, 0xABCDEF01u);
  EXPECT_EQ(r.ds, 0xF0F0);
  EXPECT_EQ(r.fs, 0x5555);
  EXPECT_EQ(r.gs, 0x6666);
  EXPECT_EQ(r.ss, 0x7777);
}

// The processor test of the system's start-up code: PUSH SP first, then FLAGS
// bits 12-15 through the stack.
CpuKind Detect(const CpuModel& cpu) {
  const uint16_t sp = 0x0100;
  if (cpu.PushSpValue(sp) != sp) return CpuKind::k8086;
  return (cpu.FlagsRoundTrip(0xF000) & 0xF000) == 0 ? CpuKind::k80286 : CpuKind::k80386;
}

// The 386 builds' own test: with FLAGS 0 the bits must not all read back set,
// and with bits 12-14 set some must stay set.
bool Is386ByFlags(const CpuModel& cpu) {
  if ((cpu.FlagsRoundTrip(0x0000) & 0xF000) == 0xF000) return false;
  return (cpu.FlagsRoundTrip(0x7000) & 0x7000) != 0;
}

TEST(CpuModel, DetectionAnswersPerKind) {
  struct Case {
    CpuKind kind;
    uint16_t pushSp;     // what PUSH SP stores with SP = 100h
    uint16_t flagsHigh;  // bits 12-15 after writing 0
  };
  const Case cases[] = {
      {CpuKind::k8086, 0x00FE, 0xF000},
      {CpuKind::k80286, 0x0100, 0x0000},
      {CpuKind::k80386, 0x0100, 0x0000},
  };
  for (const Case& c : cases) {
    MachineConfig cfg = Config();
    cfg.cpu = c.kind;
    Machine m(cfg);
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(m.Cpu().PushSpValue(0x0100), c.pushSp);
    EXPECT_EQ(m.Cpu().FlagsRoundTrip(0x0000) & 0xF000, c.flagsHigh);
    EXPECT_EQ(Detect(m.Cpu()), c.kind);
    EXPECT_EQ(Is386ByFlags(m.Cpu()), c.kind == CpuKind::k80386);
    // The low 12 bits always come back as written.
    EXPECT_EQ(m.Cpu().FlagsRoundTrip(0x0ED5) & 0x0FFF, 0x0ED5);
  }
}

TEST_F(MachineTest, TimerChannel2AndSpeakerPort) {
  IoBus& io = m.Io();
  EXPECT_FALSE(m.timer().SpeakerOn());
  io.Out8(0x43, 0xB6);  // channel 2, low then high byte, square wave
  io.Out8(0x42, 0xA9);  // 1193 = 04A9h: about 1000 Hz
  io.Out8(0x42, 0x04);
  EXPECT_NEAR(m.timer().SpeakerHz(), 1000.15, 0.01);
  // A new control word restarts the byte order even after half a write.
  io.Out8(0x42, 0x00);
  io.Out8(0x43, 0xB6);
  io.Out8(0x42, 0x34);
  io.Out8(0x42, 0x12);
  EXPECT_NEAR(m.timer().SpeakerHz(), 1193182.0 / 0x1234, 0.001);

  io.Out8(0x61, 0x03);  // gate and speaker data on
  EXPECT_TRUE(m.timer().SpeakerOn());
  EXPECT_EQ(io.In8(0x61) & 0x03, 0x03);
  io.Out8(0x61, 0x01);  // gate only: silent
  EXPECT_FALSE(m.timer().SpeakerOn());
  EXPECT_EQ(io.In8(0x61) & 0x03, 0x01);
}

TEST_F(MachineTest, UnclaimedPortsReadFF) {
  EXPECT_EQ(m.Io().In8(0x0300), 0xFF);
  EXPECT_EQ(m.Io().In16(0x0300), 0xFFFF);
}

// Quiet work (statements run without service calls) moves virtual time only
// when nothing else moved it since the last report; arming on the machine's
// own thread cuts the registered countdown short, arming from elsewhere only
// marks the event pending.
TEST_F(MachineTest, QuietWorkCountsOnlyWhenTimeStoodStill) {
  const uint64_t start = m.timer().NowNs();
  m.QuietWork(1000);  // the first report only takes the time
  EXPECT_EQ(m.timer().NowNs(), start);
  m.QuietWork(1000);
  EXPECT_EQ(m.timer().NowNs(), start + 1'000'000);
  m.Work(20);  // a service call's work in between: the next report is free
  m.QuietWork(1000);
  EXPECT_EQ(m.timer().NowNs(), start + 1'020'000);
  m.QuietWork(60000);  // a tick comes due
  EXPECT_EQ(m.timer().NowNs(), start + 61'020'000);
  EXPECT_TRUE(m.EventPending());
}

TEST_F(MachineTest, ArmingCutsTheCountdownOnlyOnTheMachinesThread) {
  int32_t countdown = 500;
  m.SetPollCountdown(&countdown);
  m.ArmPending();  // as a front end's ticker thread does
  EXPECT_TRUE(m.EventPending());
  EXPECT_EQ(countdown, 500);
  m.Poll();
  EXPECT_FALSE(m.EventPending());
  m.PostKey(KeyEvent{});
  EXPECT_EQ(countdown, 0);
  countdown = 500;
  m.Work(60000);  // a tick made due by work
  EXPECT_EQ(countdown, 0);
  m.SetPollCountdown(nullptr);
}

}  // namespace
}  // namespace pc
