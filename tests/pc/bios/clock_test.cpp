// BIOS time: the tick count and its rate, the midnight rollover, the real-time
// clock and the int 15h wait.
#include "bios_fixture.h"

namespace pc::test {
namespace {

class ClockTest : public BiosTest {
 protected:
  void BootAt(int64_t localSeconds) {
    MachineConfig cfg = BaseConfig();
    cfg.clockStart = localSeconds;
    Boot(cfg);
  }
  // Lets virtual time pass in small steps, delivering the ticks.
  void Pass(uint64_t microseconds) {
    while (microseconds > 0) {
      const uint32_t step = microseconds > 10000 ? 10000 : static_cast<uint32_t>(microseconds);
      m->Work(step);
      m->Poll();
      microseconds -= step;
    }
  }
  uint32_t Ticks() {
    Regs r = Int(0x1A, uint16_t(0x0000));
    return (uint32_t(r.CX()) << 16) | r.DX();
  }
};

constexpr int64_t kDay = 86400;
constexpr int64_t kMidnight2024 = 19782 * kDay;  // 2024-02-29 00:00 (local)

TEST_F(ClockTest, TickCountStartsAtTheTimeOfDay) {
  struct Case {
    int64_t secondOfDay;
    uint32_t ticks;
  };
  // ticks = seconds * 1800B0h / 86400, rounded down.
  constexpr Case kCases[] = {{0, 0}, {1, 18}, {12 * 3600, 0x0C0058}, {86399, 0x18009D}};
  for (const Case& c : kCases) {
    BootAt(kMidnight2024 + c.secondOfDay);
    EXPECT_EQ(D(bda::kTicks), c.ticks) << c.secondOfDay;
  }
}

TEST_F(ClockTest, TicksCountAtThePitRate) {
  BootAt(kMidnight2024 + 3600);
  const uint32_t start = Ticks();
  Pass(10'000'000);
  // 10 s x 1193182 / 65536 Hz = 182.06 ticks.
  EXPECT_EQ(Ticks() - start, 182u);
  Pass(90'000'000);
  EXPECT_EQ(Ticks() - start, 1820u);  // 100 s: 1820.65
}

TEST_F(ClockTest, MidnightRollsTheCountOverAndFlagsItOnce) {
  BootAt(kMidnight2024 + kDay - 1);  // 23:59:59
  const uint32_t before = Ticks();
  EXPECT_EQ(before, 0x18009Du);  // 19 ticks before midnight
  int user = 0;
  m->SetVector(0x1C, m->AddHandler("test 1Ch", [&](Regs&) { ++user; }));
  Pass(2'000'000);  // 36 ticks: 19 up to midnight, then 17 after
  EXPECT_EQ(user, 36);
  Regs r = Int(0x1A, uint16_t(0x0000));
  EXPECT_EQ((uint32_t(r.CX()) << 16) | r.DX(), 17u);
  EXPECT_EQ(r.AL(), 1);
  EXPECT_EQ(Int(0x1A, uint16_t(0x0000)).AL(), 0);  // reading cleared it
}

TEST_F(ClockTest, SettingTheTickCount) {
  BootAt(kMidnight2024);
  Regs r;
  r.SetAH(0x01);
  r.SetCX(0x0012);
  r.SetDX(0x3456);
  Int(0x1A, r);
  EXPECT_EQ(Ticks(), 0x00123456u);
}

TEST_F(ClockTest, RealTimeClockInBcdFollowsTheMachineClock) {
  BootAt(kMidnight2024 + 13 * 3600 + 45 * 60 + 30);
  Regs r = Int(0x1A, uint16_t(0x0200));
  EXPECT_FALSE(r.Carry());
  EXPECT_EQ(r.CH(), 0x13);
  EXPECT_EQ(r.CL(), 0x45);
  EXPECT_EQ(r.DH(), 0x30);
  r = Int(0x1A, uint16_t(0x0400));
  EXPECT_EQ(r.CX(), 0x2024);
  EXPECT_EQ(r.DX(), 0x0229);

  Pass(11 * 60 * 1'000'000ull);  // eleven minutes later
  r = Int(0x1A, uint16_t(0x0200));
  EXPECT_EQ(r.CH(), 0x13);
  EXPECT_EQ(r.CL(), 0x56);

  // Setting time and date moves the clock.
  r = Regs{};
  r.SetAH(0x03);
  r.SetCX(0x2359);
  r.SetDH(0x58);
  Int(0x1A, r);
  r = Regs{};
  r.SetAH(0x05);
  r.SetCX(0x1999);
  r.SetDX(0x1231);
  Int(0x1A, r);
  Pass(3'000'000);
  r = Int(0x1A, uint16_t(0x0400));
  EXPECT_EQ(r.CX(), 0x2000);
  EXPECT_EQ(r.DX(), 0x0101);
  EXPECT_EQ(Int(0x1A, uint16_t(0x0200)).CH(), 0x00);
}

TEST_F(ClockTest, WaitServiceLetsTheTimePass) {
  BootAt(kMidnight2024 + 60);
  const uint32_t start = Ticks();
  Regs r;
  r.SetAH(0x86);
  r.SetCX(0x000F);  // 0F4240h us = 1 s
  r.SetDX(0x4240);
  r = Int(0x15, r);
  EXPECT_FALSE(r.Carry());
  const uint32_t passed = Ticks() - start;
  EXPECT_GE(passed, 18u);
  EXPECT_LE(passed, 19u);
}

}  // namespace
}  // namespace pc::test
