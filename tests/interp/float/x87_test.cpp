// The 87 builds' path against host round-to-nearest arithmetic, both on the
// host's x87 and on the emulation other hosts use: correctly rounded results,
// error 125 for the exceptions the control word leaves unmasked, chopped
// conversions, the rounding control words, and the host's own state intact.
#include <gtest/gtest.h>

#include <cfloat>
#include <optional>
#include <string>

#include "interp/engine/float_x87.h"
#include "tests/interp/float/host_reference.h"

namespace {

using namespace zel::engine;
using namespace floattest;

// The two NaNs differ in the top fraction bit. A quiet one passes through arithmetic without an
// exception but is invalid in an ordered comparison; a signalling one is already invalid as an
// operand of an addition. Hence the addition below uses the signalling one and the comparison the
// quiet one.
constexpr uint64_t kQuietNaN = 0x7FF8000000000000;
constexpr uint64_t kSignallingNaN = 0x7FF0000000000001;

// Runs each test on the host's x87 (loading the control word per operation,
// and inside a ControlWordScope) and on the emulation.
enum class Path { kHost, kHostHeld, kEmulation };

class X87Path : public ::testing::TestWithParam<Path> {
 protected:
  // Selects the path before the test body runs. A skip leaves before the scope is opened, and
  // TearDown still runs after it, so scope_ may be empty there.
  void SetUp() override {
    x87::ForceEmulation(GetParam() == Path::kEmulation);
    if (GetParam() != Path::kEmulation && !x87::HostCoprocessor()) GTEST_SKIP() << "no x87 on this host";
    if (GetParam() == Path::kHostHeld) scope_.emplace();
  }
  // Closes the scope while the path it was opened under is still selected, then drops the forced
  // emulation, which would otherwise carry over into later tests.
  void TearDown() override {
    scope_.reset();
    x87::ForceEmulation(false);
  }

 private:
  // Engaged only for kHostHeld, where it spans the whole test body; kHost leaves it empty.
  std::optional<x87::ControlWordScope> scope_;
};

TEST_P(X87Path, OperationsAreRoundedToNearest) {
  std::mt19937_64 g(21);
  for (int i = 0; i < 100000; ++i) {
    // Fields 280h to 57Fh are exponents -383 to 384, so products and quotients stay near 2^±768 at
    // most: nothing overflows or turns subnormal, and error 0 can be demanded of all four
    // operations.
    const uint64_t a = RandomDouble(g, 0x280, 0x57F);
    // Odd rounds keep the exponents within 60 of each other, which brings up alignment shifts and
    // cancellation in sums and differences.
    const uint64_t b = i % 2 ? RandomNear(g, a, 60) : RandomDouble(g, 0x280, 0x57F);
    const Op ops[] = {Op::kAdd, Op::kSubtract, Op::kMultiply, Op::kDivide};
    const DoubleResult got[] = {x87::Add(a, b), x87::Subtract(a, b), x87::Multiply(a, b), x87::Divide(a, b)};
    for (int k = 0; k < 4; ++k) {
      const double expected = Host(ops[k], D(a), D(b), FE_TONEAREST).value;
      ASSERT_EQ(got[k].error, 0);
      ASSERT_EQ(got[k].value, B(expected)) << std::hex << a << " " << b << " op " << k;
    }
  }
}

TEST_P(X87Path, ExceptionsRaise125AndUnderflowDoesNot) {
  const uint64_t one = B(1.0), max = B(DBL_MAX);
  EXPECT_EQ(x87::Divide(one, 0).error, 125);
  EXPECT_EQ(x87::Multiply(max, B(2.0)).error, 125);
  EXPECT_EQ(x87::Add(max, max).error, 125);
  EXPECT_EQ(x87::Add(kSignallingNaN, one).error, 125);
  EXPECT_EQ(x87::Holds(Relation::kLess, kQuietNaN, one).error, 125);
  EXPECT_EQ(x87::DoubleToLong(B(2147483648.0)).error, 125);
  // Exponent field 7000h is valid in the 10-byte format but far above the double range, so the
  // overflow arises in the narrowing itself.
  EXPECT_EQ(x87::ExtendedToDouble(ExtendedReal::Make(false, 0x7000, uint64_t{1} << 63)).error, 125);
  // Gradual underflow is masked: the coprocessor delivers the subnormal.
  DoubleResult tiny = x87::Multiply(B(DBL_MIN), B(0.5));
  EXPECT_EQ(tiny.error, 0);
  // Half of 2^-1022 is 2^-1023: field 0 with only fraction bit 51 set. The software path gives 0
  // for the same product.
  EXPECT_EQ(tiny.value, 0x0008000000000000u);
  EXPECT_EQ(x87::Divide(0, B(5.0)).value, 0u);
}

TEST_P(X87Path, ConversionsToIntegersChop) {
  // Rounding to nearest would fail here: 2147483647.9 would become 2^31, which does not fit, and
  // 2.999 would become 3.
  const std::pair<double, int32_t> cases[] = {
      {2147483648.0 - 0.1, 2147483647}, {-2147483648.0, INT32_MIN}, {-0.9, 0}, {2.999, 2}, {-2.999, -2}};
  for (auto [x, n] : cases) {
    LongResult r = x87::DoubleToLong(B(x));
    EXPECT_EQ(r.error, 0) << x;
    EXPECT_EQ(r.value, n) << x;
  }
  for (int32_t n : {0, 1, -1, 123456789, INT32_MIN, INT32_MAX}) EXPECT_EQ(x87::LongToDouble(n), B(double(n))) << n;
}

TEST_P(X87Path, RoundingControlWords) {
  struct Case {
    double x, nearest, chop, up, down;
  };
  // 2.5 and 3.5 are ties that go to the even neighbours 2 and 4, which tells nearest-even from
  // rounding halves up. -2.5 separates chop (-2) from down (-3), and 2.5 separates chop (2) from
  // up (3).
  const Case cases[] = {
      {2.5, 2.0, 2.0, 3.0, 2.0}, {-2.5, -2.0, -2.0, -2.0, -3.0}, {3.5, 4.0, 3.0, 4.0, 3.0}, {0.25, 0.0, 0.0, 1.0, 0.0}};
  for (const Case& c : cases) {
    EXPECT_EQ(D(x87::RoundToIntegral(B(c.x), x87::kControlWordNearest).value), c.nearest) << c.x;
    EXPECT_EQ(D(x87::RoundToIntegral(B(c.x), x87::kControlWordChop).value), c.chop) << c.x;
    EXPECT_EQ(D(x87::RoundToIntegral(B(c.x), x87::kControlWordUp).value), c.up) << c.x;
    EXPECT_EQ(D(x87::RoundToIntegral(B(c.x), x87::kControlWordDown).value), c.down) << c.x;
  }
}

TEST_P(X87Path, ComparisonsFollowTheNumbers) {
  std::mt19937_64 g(22);
  const Relation all[] = {Relation::kGreaterEqual, Relation::kGreater, Relation::kLessEqual,
                          Relation::kLess,         Relation::kEqual,   Relation::kNotEqual};
  for (int i = 0; i < 20000; ++i) {
    const uint64_t a = RandomDouble(g, 1, 0x7FE);
    // Every fourth pair is identical, since random operands would hardly ever exercise equality.
    const uint64_t b = i % 4 == 0 ? a : RandomNear(g, a, 2);
    const double x = D(a), y = D(b);
    const bool expected[] = {x >= y, x > y, x <= y, x < y, x == y, x != y};
    for (int k = 0; k < 6; ++k) ASSERT_EQ(x87::Holds(all[k], a, b).value, expected[k]);
  }
  const uint64_t negZero = uint64_t{1} << 63;
  // Unlike the software comparison, which sorts -0 before +0 on its bits, the coprocessor finds
  // neither zero less than the other.
  EXPECT_TRUE(x87::Holds(Relation::kEqual, negZero, 0).value);
  EXPECT_FALSE(x87::Holds(Relation::kLess, negZero, 0).value);
}

// The 10-byte routines under the 53-bit precision control: results carry 53
// bits, in the 15-bit exponent range.
TEST_P(X87Path, ExtendedRoutinesKeep53Bits) {
  const ExtendedReal one = x87::LongToExtended(1);
  // This is 2^-60. 1 + 2^-60 needs 61 significant bits, so the sum equals 1 under 53-bit precision
  // but would not under 64-bit.
  const ExtendedReal bit60 = ExtendedReal::Make(false, ExtendedReal::kBias - 60, uint64_t{1} << 63);
  EXPECT_EQ(x87::ExtendedAdd(one, bit60).value, one);
  EXPECT_EQ(x87::ExtendedSubtract(x87::LongToExtended(5), x87::LongToExtended(3)).value, x87::LongToExtended(2));
  EXPECT_EQ(x87::ExtendedDivide(x87::LongToExtended(6), x87::LongToExtended(3)).value, x87::LongToExtended(2));
  EXPECT_EQ(x87::ExtendedMultiply(x87::LongToExtended(-6), x87::LongToExtended(7)).value, x87::LongToExtended(-42));
  EXPECT_EQ(x87::ExtendedTimesTen(x87::LongToExtended(-12)).value, x87::LongToExtended(-120));
  // A negative argument yields the root of its magnitude: -81 gives 9.
  EXPECT_EQ(x87::ExtendedSquareRoot(x87::LongToExtended(-81)).value, x87::LongToExtended(9));
  EXPECT_EQ(x87::ExtendedRoundToInteger(x87::DoubleToExtended(B(2.5)).value).value, x87::LongToExtended(2));
  // Unlike DoubleToLong, this conversion rounds to nearest: -3.5 becomes -4, where chopping would
  // give -3.
  EXPECT_EQ(x87::ExtendedToLong(x87::DoubleToExtended(B(-3.5)).value).value, -4);
  EXPECT_EQ(x87::ExtendedDivide(one, ExtendedReal{}).error, 125);
  // 1/3 rounded to 53 bits, then exact as a double.
  DoubleResult third = x87::ExtendedToDouble(x87::ExtendedDivide(one, x87::LongToExtended(3)).value);
  EXPECT_EQ(third.value, B(1.0 / 3.0));
  std::mt19937_64 g(23);
  for (int i = 0; i < 20000; ++i) {
    // Each normal double fits the wider format exactly, so the round trip must return the same
    // bits.
    const uint64_t d = RandomDouble(g, 1, 0x7FE);
    ExtendedResult x = x87::DoubleToExtended(d);
    ASSERT_EQ(x.error, 0);
    ASSERT_EQ(x87::ExtendedToDouble(x.value).value, d);
  }
}

// The names are indexed by enumerator value, so their order must match Path.
std::string PathName(const ::testing::TestParamInfo<Path>& p) {
  constexpr const char* kNames[] = {"Host", "HostHeld", "Emulation"};
  return kNames[static_cast<int>(p.param)];
}

INSTANTIATE_TEST_SUITE_P(HostAndEmulation, X87Path, ::testing::Values(Path::kHost, Path::kHostHeld, Path::kEmulation),
                         PathName);

#if defined(__x86_64__) || defined(__i386__)
// Each operation gives the host its control word back: long double keeps its
// 64-bit precision after operations and after an exception.
TEST(X87Host, TheHostsControlWordSurvives) {
  if (!x87::HostCoprocessor()) GTEST_SKIP() << "built for the emulation";
  x87::InitializeCoprocessor();
  // The results are ignored; what matters is that a plain operation, a division by zero and an
  // out-of-range conversion each leave the control word as it was.
  x87::Add(B(1.0), B(2.0));
  x87::Divide(B(1.0), 0);
  x87::DoubleToLong(B(1e20));
  {
    // Scopes nest, and neither an exception nor a chopping conversion inside them may disturb the
    // held control word. The sum below checks that after both.
    x87::ControlWordScope outer;
    x87::ControlWordScope inner;
    x87::Divide(B(1.0), 0);
    x87::DoubleToLong(B(-2.5));
    // Inside the scope the host's long double has 53 bits.
    volatile long double small = 0x1p-60L;
    volatile long double held = 1.0L + small;
    EXPECT_EQ(held, 1.0L);
  }
  // The same sum now has to differ from 1, which needs the 64-bit precision back. The volatiles
  // keep it from being folded at compile time.
  volatile long double tiny = 0x1p-60L;
  volatile long double sum = 1.0L + tiny;
  EXPECT_NE(sum, 1.0L);
  // The conversions chop, so a rounding mode left behind by them would show here.
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}
#endif

}  // namespace
