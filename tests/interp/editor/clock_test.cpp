// The menu-bar clock: driven by the timer tick at 18, 19 and 20 ticks a
// second so that it keeps the PIT's 1193182/65536 Hz, counting only while the
// editor's menu bar shows, and always chaining to the previous handler.
#include <gtest/gtest.h>

#include <cmath>

#include "interp/interp.h"
#include "tests/interp/support/fake_pc.h"

namespace {

class ClockTest : public ::testing::Test {
 protected:
  ClockTest() : m(zeltest::TestConfig()), fake(m), z(m) {
    z.life.RunTimeStartUp();
    z.text.SetGeometry(0xB800, 80, 25);
    SetMarker(true);
    chained = 0;
    previous = m.AddHandler("counting tick", [this](pc::Regs&) { ++chained; });
    m.SetVector(0x1C, previous);
  }

  void SetMarker(bool on) { m.Mem().Write8(pc::FarPtr(0xB800, 79 * 2), on ? 0x18 : ' '); }
  void Tick() {
    pc::Regs r;
    m.Int(0x1C, r);
  }
  std::string Shown() {
    std::string s;
    for (int c = 69; c <= 76; ++c) s += static_cast<char>(m.Mem().Read8(pc::FarPtr(0xB800, static_cast<uint16_t>(c * 2))));
    return s;
  }
  static int Seconds(const std::string& t) {
    return std::stoi(t.substr(0, 2)) * 3600 + std::stoi(t.substr(3, 2)) * 60 + std::stoi(t.substr(6, 2));
  }

  pc::Machine m;
  zeltest::FakePc fake;
  zel::Interp z;
  int chained = 0;
  pc::FarPtr previous;
};

TEST_F(ClockTest, KeepsTimerTimeOver155SecondsAndPassesMidnight) {
  fake.hours = 23;
  fake.minutes = 58;
  fake.seconds = 0;
  const int start = 23 * 3600 + 58 * 60;
  m.Mem().Write8(pc::FarPtr(0xB800, 69 * 2 + 1), 0x5A);
  z.text.HookClockTick();
  const double tickSeconds = 65536.0 / 1193182.0;
  // 2822 ticks are 155.000 s of PIT time; the clock steps once at the first
  // tick after the hook and then once per second.
  for (int t = 1; t <= 1 + 2822; ++t) {
    Tick();
    int shown = (Seconds(Shown()) - start + 86400) % 86400;
    double truth = (t - 1) * tickSeconds;
    ASSERT_LT(std::fabs(shown - 1 - truth), 1.0) << "tick " << t << " shows " << Shown();
    if (t == 1) {
      EXPECT_EQ(shown, 1);
    }
  }
  EXPECT_EQ(Shown(), "00:00:36");  // 23:58:00 + 156 s
  // The 156th second began exactly at the last tick.
  EXPECT_EQ(chained, 2823);
  // Attributes stay as they were: only character bytes are written.
  EXPECT_EQ(m.Mem().Read8(pc::FarPtr(0xB800, 69 * 2 + 1)), 0x5A);
}

TEST_F(ClockTest, SecondsLastEighteenNineteenOrTwentyTicks) {
  z.text.HookClockTick();
  std::vector<int> lengths;
  int last = 0;
  std::string before = Shown();
  for (int t = 1; t <= 1 + 2822 + 1; ++t) {
    Tick();
    if (Shown() != before) {
      if (last) lengths.push_back(t - last);
      last = t;
      before = Shown();
    }
  }
  ASSERT_EQ(lengths.size(), 155u);
  for (size_t k = 1; k <= lengths.size(); ++k) {
    int want = k % 155 == 0 ? 20 : k % 5 == 0 ? 19 : 18;
    EXPECT_EQ(lengths[k - 1], want) << "second " << k;
  }
}

TEST_F(ClockTest, CountsOnlyWhileTheMenuBarShowsAndAlwaysChains) {
  fake.hours = 8;
  z.text.HookClockTick();
  Tick();
  EXPECT_EQ(Shown().substr(0, 8), "08:00:01");
  SetMarker(false);
  for (int i = 0; i < 200; ++i) Tick();
  EXPECT_EQ(Shown(), "08:00:01");
  SetMarker(true);
  for (int i = 0; i < 18; ++i) Tick();
  EXPECT_EQ(Shown(), "08:00:02");
  EXPECT_EQ(chained, 1 + 200 + 18);
  // Unhooking gives the previous handler its vector back; a new hook reads the time again.
  z.text.UnhookClockTick();
  EXPECT_EQ(m.GetVector(0x1C), previous);
  fake.hours = 9;
  fake.minutes = 30;
  z.text.HookClockTick();
  Tick();
  EXPECT_EQ(Shown(), "09:30:01");
}

}  // namespace
