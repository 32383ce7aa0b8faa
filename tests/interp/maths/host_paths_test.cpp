// The host long double paths of SIN, COS, SQR, TAN, EXP, the logarithms, ATN,
// ASIN, ACOS and the hyperbolic functions and their inverses, and the inline
// double conversions, give bit for bit what the
// soft 10-byte routines give: about 100k random arguments across the whole
// double range plus the edge cases, each evaluated once with the host path
// open and once with it closed by another rounding mode.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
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

constexpr uint64_t kFraction = (uint64_t{1} << 52) - 1;

uint64_t WithField(std::mt19937_64& g, uint64_t field) {
  return (g() & (kDoubleSignBit | kFraction)) | (field << 52);
}

// Edge cases: zeros, subnormals, the largest double, the infinity and NaN
// patterns (which the soft routines read as ordinary numbers), 2^31 and its
// neighbours, the doubles nearest multiples of pi/2 (where the reduction or
// COS's sum cancels), arguments around 2^-26 and 2^63/pi.
std::vector<uint64_t> EdgeCases() {
  std::vector<uint64_t> xs = {0,
                              kDoubleSignBit,
                              1,
                              kFraction,
                              kDoubleSignBit | 1,
                              0x0010000000000000,
                              0x7FEFFFFFFFFFFFFF,
                              0xFFEFFFFFFFFFFFFF,
                              0x7FF0000000000000,
                              0xFFF0000000000000,
                              0x7FF8000000000001,
                              0x41E0000000000000,
                              0xC1E0000000000000,
                              0x41DFFFFFFFC00000,
                              0x3E50000000000000,
                              0x3E4FFFFFFFFFFFFF,
                              0x43C0000000000000,
                              0x43E0000000000000,
                              0x43E45F306DC9C882,
                              kDoubleOne,
                              0xBFF0000000000000};
  for (uint64_t near : {0x3FF921FB54442D18ull, 0xBFF921FB54442D18ull, 0x400921FB54442D18ull,
                        0xC00921FB54442D18ull, 0x4012D97C7F3321D2ull, 0x401921FB54442D18ull,
                        0x4415B5E2F8C8AE2Eull})
    for (int d = -40; d <= 40; ++d) xs.push_back(near + static_cast<uint64_t>(d));
  return xs;
}

std::vector<uint64_t> Arguments() {
  std::vector<uint64_t> xs = EdgeCases();
  std::mt19937_64 g(20261227);
  // Every exponent field, 0 and 7FFh included.
  for (int i = 0; i < 20000; ++i) xs.push_back(g());
  // The range programs use: 2^-30 .. 2^40.
  for (int i = 0; i < 35000; ++i) xs.push_back(WithField(g, 0x3FF - 30 + g() % 71));
  // EXP's whole range and beyond it (|x| up to 2^14), and arguments near 1
  // for the logarithms.
  for (int i = 0; i < 10000; ++i) xs.push_back(WithField(g, 0x3FF - 20 + g() % 35));
  for (int i = 0; i < 5000; ++i) xs.push_back(kDoubleOne + (g() % 4096) - 2048);
  // ASIN and ACOS: |x| up to 1, around 0.5 and 1, and 2 - sqrt 3 for ATN.
  for (int i = 0; i < 10000; ++i) xs.push_back(WithField(g, 0x3FF - 1 - g() % 30));
  for (uint64_t near : {0x3FE0000000000000ull, 0xBFE0000000000000ull, 0x3FD126145E9ECD56ull, 0x3FEFFFFFFFFFFFFFull})
    for (int d = -200; d <= 200; ++d) xs.push_back(near + static_cast<uint64_t>(d));
  // Near multiples of pi/2 up to 2^20 of them, where |r| gets small.
  for (int i = 0; i < 20000; ++i) {
    const double k = static_cast<double>(g() % (uint64_t{1} << 20));
    const uint64_t near = std::bit_cast<uint64_t>(k * 1.5707963267948966);
    xs.push_back(near + (g() % 64) - 32);
  }
  return xs;
}

using mathstest::Evaluate;
using mathstest::Outcome;

struct Function {
  const char* name;
  uint64_t (*f)(zel::Interp&, uint64_t);
};
constexpr Function kFunctions[] = {{"SIN", maths::Sine}, {"COS", maths::Cosine}, {"SQR", maths::SquareRoot},
                                   {"TAN", maths::Tangent}, {"EXP", maths::Exp}, {"LOG", maths::Log},
                                   {"LOG10", maths::Log10}, {"LOG2", maths::Log2}, {"ATN", maths::ArcTangent},
                                   {"ASIN", maths::ArcSine}, {"ACOS", maths::ArcCosine}, {"SINH", maths::Sinh},
                                   {"COSH", maths::Cosh}, {"TANH", maths::Tanh}, {"ARSINH", maths::Arsinh},
                                   {"ARCOSH", maths::Arcosh}, {"ARTANH", maths::Artanh}};

void PrintTo(const Function& fn, std::ostream* os) { *os << fn.name; }

// One function per test, so that the runner can spread them.
class HostPathsOf : public ::testing::TestWithParam<Function> {};

TEST_P(HostPathsOf, SameBitsAsTheSoftRoutines) {
  const Function& fn = GetParam();
  pc::Machine m(zeltest::TestConfig());
  zeltest::FakePc fake(m);
  zel::Interp z(m);
  zel::SetBuild({});
  if (!fast::Available()) GTEST_SKIP() << "no host long double path here";
  static const std::vector<uint64_t> xs = Arguments();
  const mathstest::HostAndSoft both = mathstest::EvaluateBothWays(fn.f, z, xs);
  ASSERT_TRUE(both.roundingSet);
  ASSERT_TRUE(both.closed);
  const std::vector<Outcome>& host = both.host;
  const std::vector<Outcome>& soft = both.soft;
  int mismatches = 0;
  for (size_t i = 0; i < xs.size() && mismatches < 20; ++i)
    if (host[i] != soft[i]) {
      ++mismatches;
      ADD_FAILURE() << fn.name << " of " << std::hex << xs[i] << ": host " << host[i].first << "/" << std::dec
                    << host[i].second << ", soft " << std::hex << soft[i].first << "/" << std::dec
                    << soft[i].second;
    }
}

INSTANTIATE_TEST_SUITE_P(Functions, HostPathsOf, ::testing::ValuesIn(kFunctions),
                         [](const ::testing::TestParamInfo<Function>& info) { return std::string(info.param.name); });

// Values the fast paths must keep: exact roots, the identities at 0, small
// arguments returned unchanged, the errors (negative root, EXP beyond the
// range, LOG of 0 and below), and COS 1 as the correctly rounded double.
TEST(HostPaths, KnownValues) {
  pc::Machine m(zeltest::TestConfig());
  zeltest::FakePc fake(m);
  zel::Interp z(m);
  zel::SetBuild({});
  struct Case {
    const char* name;
    uint64_t (*f)(zel::Interp&, uint64_t);
    uint64_t x;
    Outcome want;
  };
  const Case cases[] = {
      {"SQR 4", maths::SquareRoot, 0x4010000000000000, {0x4000000000000000, 0}},
      {"SQR 2^-1022", maths::SquareRoot, 0x0010000000000000, {0x2000000000000000, 0}},
      {"SQR 0.25", maths::SquareRoot, 0x3FD0000000000000, {0x3FE0000000000000, 0}},
      {"SQR -0", maths::SquareRoot, kDoubleSignBit, {0, 0}},
      {"SQR -1", maths::SquareRoot, 0xBFF0000000000000, {0, 4}},
      {"SIN 0", maths::Sine, 0, {0, 0}},
      {"SIN -0", maths::Sine, kDoubleSignBit, {0, 0}},
      {"SIN 2^-30", maths::Sine, 0x3E10000000000000, {0x3E10000000000000, 0}},
      {"COS 0", maths::Cosine, 0, {kDoubleOne, 0}},
      {"TAN 0", maths::Tangent, 0, {0, 0}},
      {"EXP 0", maths::Exp, 0, {kDoubleOne, 0}},
      {"EXP 1000", maths::Exp, 0x408F400000000000, {0, 2}},
      {"EXP -1000", maths::Exp, 0xC08F400000000000, {0, 0}},
      {"LOG 1", maths::Log, kDoubleOne, {0, 0}},
      {"LOG 0", maths::Log, 0, {0, 3}},
      {"LOG -1", maths::Log, 0xBFF0000000000000, {0, 3}},
      {"COS 1", maths::Cosine, kDoubleOne, {0x3FE14A280FB5068C, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(Evaluate(c.f, z, c.x), c.want) << c.name;
}

// The inline conversions against the soft routines, at every exponent edge
// of both directions.
TEST(HostPaths, InlineConversionsMatchTheSoftRoutines) {
  std::mt19937_64 g(77);
  for (int i = 0; i < 100000; ++i) {
    const uint64_t x = i < 4096 ? WithField(g, static_cast<uint64_t>(i) & 0x7FF) : g();
    ASSERT_EQ(maths::WidenBits(x), soft::DoubleToExtended(x)) << std::hex << x;
  }
  for (int i = 0; i < 100000; ++i) {
    // Exponents around the double range's edges and the whole 15-bit field;
    // mantissas random, with the low 11 bits often at the rounding tie and
    // the top often all ones (the carry into the exponent).
    static constexpr int32_t kEdges[] = {0, 1, 0x3C00, 0x3C01, 0x3C02, 0x3FFF, 0x43FE, 0x43FF, 0x4400, 0x7FFF};
    const int32_t e = (i & 1) ? kEdges[g() % std::size(kEdges)] : static_cast<int32_t>(g() & 0x7FFF);
    uint64_t mantissa = g();
    switch (g() % 4) {
      case 0: mantissa = (mantissa & ~uint64_t{0x7FF}) | 0x400; break;
      case 1: mantissa |= ~uint64_t{0x3FF}; break;
      case 2: mantissa &= ~(uint64_t{1} << 63); break;  // unnormal
      default: break;
    }
    const ExtendedReal x = ExtendedReal::Make((g() & 1) != 0, e, mantissa);
    const DoubleResult fast = maths::NarrowBits(x);
    const DoubleResult reference = soft::ExtendedToDouble(x);
    ASSERT_EQ(fast.error, reference.error) << std::hex << x.signExponent << " " << x.mantissa;
    ASSERT_EQ(fast.value, reference.value) << std::hex << x.signExponent << " " << x.mantissa;
  }
}

}  // namespace
