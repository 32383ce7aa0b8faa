// SIN and COS through the host's long double give bit for bit what the soft
// 10-byte routines give: the same random arguments evaluated once with the
// host path open and once with it closed by another rounding mode.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "interp/build_info.h"
#include "interp/engine/float_core.h"
#include "interp/engine/maths.h"
#include "interp/interp.h"
#include "tests/interp/maths/host_and_soft.h"
#include "tests/interp/support/fake_pc.h"

namespace {

using namespace zel::engine;

// Doubles whose magnitudes spread from far below 2^-26 (returned unchanged)
// through the first quadrant (no reduction) to 2^1023, both signs, plus exact
// multiples-of-pi neighbours where the reduction cancels most bits.
std::vector<uint64_t> Arguments() {
  std::mt19937_64 g(4711);
  std::vector<uint64_t> xs;
  for (int i = 0; i < 6000; ++i) {
    const uint64_t exponent = 0x3FF - 40 + g() % 81;  // 2^-40 .. 2^40
    xs.push_back((g() & (kDoubleSignBit | ((uint64_t{1} << 52) - 1))) | (exponent << 52));
  }
  // Huge arguments, where the reduced value can stay large and the series
  // takes its checked steps.
  for (int i = 0; i < 1500; ++i) {
    const uint64_t exponent = 0x3FF + 41 + g() % 983;  // 2^41 .. 2^1023
    xs.push_back((g() & (kDoubleSignBit | ((uint64_t{1} << 52) - 1))) | (exponent << 52));
  }
  for (uint64_t near : {0x400921FB54442D18ull, 0x401921FB54442D18ull, 0x3FF921FB54442D18ull, 0x4202A05F20000000ull})
    for (int d = -20; d <= 20; ++d) xs.push_back(near + static_cast<uint64_t>(d));
  // Quotients x/pi near k + 1/2 (where the count of half turns rounds either
  // way) and near the powers of two where the count leaves the host's
  // integers (2^61 to 2^63).
  for (double k : {0.0, 1.0, 2.0, 3.0, 7.0, 100.0, 1e6, 0x1p40, 0x1p52, 0x1p60}) {
    const uint64_t centre = std::bit_cast<uint64_t>((k + 0.5) * 3.14159265358979323846);
    for (int d = -12; d <= 12; ++d) xs.push_back(centre + static_cast<uint64_t>(d));
  }
  for (double k : {0x1p61, 0x1p62, 0x1p63, 0x1p64}) {
    const uint64_t centre = std::bit_cast<uint64_t>(k * 3.14159265358979323846);
    for (int d = -12; d <= 12; ++d) xs.push_back(centre + static_cast<uint64_t>(d));
  }
  xs.push_back(0);
  xs.push_back(kDoubleSignBit);
  return xs;
}

TEST(HostSine, SameBitsAsTheSoftRoutines) {
  pc::Machine m(zeltest::TestConfig());
  zeltest::FakePc fake(m);
  zel::Interp z(m);
  zel::SetBuild({});
  if (!fast::Available()) GTEST_SKIP() << "no host long double path here";
  const std::vector<uint64_t> xs = Arguments();
  const mathstest::HostAndSoft sines = mathstest::EvaluateBothWays(maths::Sine, z, xs);
  const mathstest::HostAndSoft cosines = mathstest::EvaluateBothWays(maths::Cosine, z, xs);
  ASSERT_TRUE(sines.roundingSet && cosines.roundingSet);
  ASSERT_TRUE(sines.closed && cosines.closed);
  for (size_t i = 0; i < xs.size(); ++i) {
    EXPECT_EQ(sines.host[i], sines.soft[i]) << std::hex << "SIN of " << xs[i];
    EXPECT_EQ(cosines.host[i], cosines.soft[i]) << std::hex << "COS of " << xs[i];
  }
}

}  // namespace
