// The software doubles of the plain and 386 builds against host IEEE
// arithmetic: where they agree with rounding toward zero, the specified
// deviations (lost alignment bits, omitted partial products, guard-bit
// rounding of quotients, exponent 0 as zero), the errors, the conversions and
// the comparisons on the bits.
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "interp/engine/float_core.h"
#include "tests/interp/float/host_reference.h"

namespace {

using namespace zel::engine;
using namespace floattest;

constexpr uint64_t kSubnormal = 0x0000000000000123;  // exponent field 0
constexpr uint64_t kSign = uint64_t{1} << 63;

double Ulp(double x) { return std::ldexp(1.0, std::ilogb(x) - 52); }

TEST(SoftDouble, SameSignAdditionEqualsTheHostRoundedTowardZero) {
  std::mt19937_64 g(1);
  for (int i = 0; i < 200000; ++i) {
    uint64_t a = RandomDouble(g, 1, 0x7FE);
    uint64_t b = RandomNear(g, a, i % 3 == 0 ? 60 : 8, false) | (a & kSign);
    HostResult h = Host(Op::kAdd, D(a), D(b), FE_TOWARDZERO);
    DoubleResult r = soft::Add(a, b);
    if (h.overflow) {
      ASSERT_EQ(r.error, 2) << std::hex << a << " " << b;
      continue;
    }
    ASSERT_EQ(r.error, 0);
    ASSERT_EQ(r.value, B(h.value)) << std::hex << a << " + " << b;
  }
}

// With different signs, the bits of the smaller operand below the larger
// one's last place are dropped before subtracting, so the difference is that
// of the larger operand and the smaller one cut to its places (exact on the
// host), and results below the double range are 0.
TEST(SoftDouble, MixedSignAdditionDropsTheShiftedOutBitsFirst) {
  std::mt19937_64 g(2);
  int inexact = 0;
  for (int i = 0; i < 200000; ++i) {
    uint64_t a = RandomDouble(g, 60, 0x7FE);
    uint64_t b = RandomNear(g, a, i % 3 == 0 ? 60 : 3, false) | (~a & kSign);
    double big = D(a), small = D(b);
    if (Field(b) > Field(a)) std::swap(big, small);
    const double place = Ulp(big);
    const double cut = std::trunc(small / place) * place;
    double expected = Host(Op::kAdd, big, cut, FE_TOWARDZERO).value;
    if (std::fabs(expected) < DBL_MIN) expected = 0;
    if (expected != Host(Op::kAdd, big, small, FE_TOWARDZERO).value) ++inexact;
    DoubleResult r = soft::Add(a, b);
    ASSERT_EQ(r.error, 0);
    ASSERT_EQ(r.value, B(expected)) << std::hex << a << " + " << b;
    // Subtraction is addition with the sign of b flipped.
    ASSERT_EQ(soft::Subtract(a, b ^ kSign).value, r.value);
  }
  // The lost bits do change a good share of the differences.
  EXPECT_GT(inexact, 10000);
}

// The product leaves out the three lowest 16-bit partial products: it is the
// truncated product, or one unit below it when the omitted terms exceed the
// truncated-off part (which the host's fused multiply-add gives exactly).
TEST(SoftDouble, MultiplicationTruncatesWithoutTheLowestPartialProducts) {
  std::mt19937_64 g(3);
  int below = 0, total = 0;
  for (int i = 0; i < 200000; ++i) {
    uint64_t a = RandomDouble(g, 0x280, 0x57F);
    uint64_t b = RandomDouble(g, 0x280, 0x57F);
    if (i % 4 == 0) {  // both lowest words 0: nothing is omitted
      a &= ~uint64_t{0xFFFF};
      b &= ~uint64_t{0xFFFF};
    }
    const double q = Host(Op::kMultiply, D(a), D(b), FE_TOWARDZERO).value;
    // The cut-off part of the exact product, in units of the product of the
    // two last places.
    const double residual = std::fabs(HostFma(D(a), D(b), -q));
    const int ea = Field(a) - 1023, eb = Field(b) - 1023;
    const auto cutOff = static_cast<uint64_t>(std::ldexp(residual, 104 - ea - eb));
    const uint64_t ma = (a & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    const uint64_t mb = (b & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    const uint64_t omitted = (ma & 0xFFFF) * (mb & 0xFFFF) +
                             (((ma & 0xFFFF) * ((mb >> 16) & 0xFFFF) + ((ma >> 16) & 0xFFFF) * (mb & 0xFFFF)) << 16);
    const double expected = cutOff < omitted ? std::nextafter(q, 0.0) : q;
    DoubleResult r = soft::Multiply(a, b);
    ASSERT_EQ(r.error, 0);
    ASSERT_EQ(r.value, B(expected)) << std::hex << a << " * " << b;
    if (i % 4 == 0) {
      ASSERT_EQ(r.value, B(q));
    }
    ++total;
    if (expected != q) ++below;
  }
  EXPECT_GT(below, 0);
  EXPECT_LT(below, total / 4);
}

// The quotient is truncated and then raised by one unit when any of the 16
// quotient bits below the last kept bit is set: exactly when the exact
// remainder of the truncated quotient reaches 2^-16 of a unit.
TEST(SoftDouble, DivisionRoundsUpWhenAGuardBitIsSet) {
  std::mt19937_64 g(4);
  int raised = 0;
  for (int i = 0; i < 200000; ++i) {
    uint64_t a = RandomDouble(g, 0x280, 0x57F, false);
    uint64_t b = RandomDouble(g, 0x280, 0x57F, false);
    if (i % 8 == 0) a = B(Host(Op::kMultiply, D(b), D(RandomDouble(g, 0x3F0, 0x40F, false) & ~uint64_t{0xFFFFFFFFFF}), FE_TOWARDZERO).value);
    const double q = Host(Op::kDivide, D(a), D(b), FE_TOWARDZERO).value;
    const double remainder = HostFma(-q, D(b), D(a));  // exact, not negative
    const double sixteenth = std::ldexp(D(b), std::ilogb(q) - 52 - 16);
    const double expected = remainder >= sixteenth ? std::nextafter(q, INFINITY) : q;
    if (expected != q) ++raised;
    const uint64_t sign = (g() & 1) ? kSign : 0;
    DoubleResult r = soft::Divide(a ^ sign, b);
    ASSERT_EQ(r.error, 0);
    ASSERT_EQ(r.value, B(expected) ^ sign) << std::hex << a << " / " << b;
  }
  EXPECT_GT(raised, 100000);
}

TEST(SoftDouble, HandWorkedResultsAndDeviations) {
  struct Case {
    const char* what;
    Op op;
    double a, b;
    uint64_t expected;
    int8_t error;
  };
  const double dblMax = DBL_MAX, dblMin = DBL_MIN;
  const Case cases[] = {
      {"the addend is shifted out", Op::kAdd, 1.0, 1e-17, B(1.0), 0},
      {"the lost bit of 1+2^-52 is missing", Op::kSubtract, 2.0, 1.0 + 0x1p-52, B(1.0), 0},
      {"a difference below the range is 0", Op::kSubtract, 1.5 * dblMin, dblMin, 0, 0},
      {"equal magnitudes give +0", Op::kAdd, -3.25, 3.25, 0, 0},
      {"0 - 0 is +0", Op::kSubtract, 0.0, 0.0, 0, 0},
      {"a sum carrying past the top", Op::kAdd, dblMax, dblMax, 0, 2},
      {"an addend below the last place leaves the sum", Op::kAdd, dblMax, std::ldexp(dblMax, -53), B(dblMax), 0},
      {"a carry at the top raises 2", Op::kAdd, dblMax, std::ldexp(dblMax, -52), 0, 2},
      {"1E300 * 1E10", Op::kMultiply, 1e300, 1e10, 0, 2},
      {"1E-300 * 1E-100", Op::kMultiply, 1e-300, 1e-100, 0, 0},
      {"a product below the range is 0", Op::kMultiply, dblMin, 0.5, 0, 0},
      {"a product's sign", Op::kMultiply, -1.5, 2.0, B(-3.0), 0},
      {"1 / 0", Op::kDivide, 1.0, 0.0, 0, 1},
      {"1 / -0", Op::kDivide, 1.0, -0.0, 0, 1},
      {"0 / 5", Op::kDivide, 0.0, 5.0, 0, 0},
      {"1 / 3 has its last bit raised", Op::kDivide, 1.0, 3.0, 0x3FD5555555555556, 0},
      {"6 / 3 is exact", Op::kDivide, 6.0, 3.0, B(2.0), 0},
      {"1 / (1 + 2^-40): guard bits 0, not raised", Op::kDivide, 1.0, 1.0 + 0x1p-40, B(1.0 - 0x1p-40 + 0x1p-80), 0},
      {"a quotient above the range", Op::kDivide, 1e300, 1e-10, 0, 2},
      {"a quotient below the range", Op::kDivide, dblMin, 2.0, 0, 0},
  };
  for (const Case& c : cases) {
    uint64_t a = B(c.a), b = B(c.b);
    DoubleResult r;
    switch (c.op) {
      case Op::kAdd: r = soft::Add(a, b); break;
      case Op::kSubtract: r = soft::Subtract(a, b); break;
      case Op::kMultiply: r = soft::Multiply(a, b); break;
      case Op::kDivide: r = soft::Divide(a, b); break;
    }
    EXPECT_EQ(r.error, c.error) << c.what;
    if (c.error == 0) {
      EXPECT_EQ(r.value, c.expected) << c.what << ": " << std::hexfloat << D(r.value);
    }
  }
}

TEST(SoftDouble, ExponentZeroCountsAsZero) {
  const uint64_t sub = kSubnormal, one = B(1.0), five = B(5.0);
  EXPECT_EQ(soft::Add(one, sub).value, one);
  EXPECT_EQ(soft::Add(sub, one).value, one);
  EXPECT_EQ(soft::Subtract(one, sub).value, one);
  EXPECT_EQ(soft::Multiply(sub, five).value, 0u);
  EXPECT_EQ(soft::Multiply(five, sub | kSign).value, 0u);
  EXPECT_EQ(soft::Divide(five, sub).error, 1);
  EXPECT_EQ(soft::Divide(sub, five).value, sub);  // the dividend itself
  EXPECT_EQ(soft::DoubleToLong(sub).value, 0);
  EXPECT_TRUE(soft::DoubleToExtended(sub).IsZero());
}

TEST(SoftDouble, ConversionToLongTruncatesTowardZero) {
  struct Case {
    double x;
    int32_t expected;
    int8_t error;
  };
  const Case cases[] = {
      {2147483648.0 - 0.1, 2147483647, 0}, {-2147483648.0, INT32_MIN, 0}, {2147483648.0, 0, 2},
      {-2147483649.0, 0, 2},               {-0.9, 0, 0},                  {0.99, 0, 0},
      {123.99, 123, 0},                    {-123.99, -123, 0},            {1.0, 1, 0},
      {-2147483647.5, -2147483647, 0},     {1e10, 0, 2},                  {0.0, 0, 0},
  };
  for (const Case& c : cases) {
    LongResult r = soft::DoubleToLong(B(c.x));
    EXPECT_EQ(r.error, c.error) << c.x;
    if (c.error == 0) {
      EXPECT_EQ(r.value, c.expected) << c.x;
    }
  }
  std::mt19937_64 g(5);
  for (int i = 0; i < 100000; ++i) {
    const auto n = static_cast<int32_t>(static_cast<uint32_t>(g()) >> (g() % 32));
    const int32_t v = (g() & 1) ? n : static_cast<int32_t>(0u - static_cast<uint32_t>(n));
    ASSERT_EQ(soft::LongToDouble(v), B(static_cast<double>(v))) << v;
    ASSERT_EQ(soft::DoubleToLong(soft::LongToDouble(v)).value, v);
    const double x = D(RandomDouble(g, 0x3FF, 0x41D));
    ASSERT_EQ(soft::DoubleToLong(B(x)).value, static_cast<int32_t>(std::trunc(x))) << x;
  }
}

TEST(SoftDouble, ComparisonsReadTheBitsAsSignedMagnitudes) {
  // On numbers other than zeros the bit order is the numeric order.
  std::mt19937_64 g(6);
  const Relation all[] = {Relation::kGreaterEqual, Relation::kGreater, Relation::kLessEqual,
                          Relation::kLess,         Relation::kEqual,   Relation::kNotEqual};
  for (int i = 0; i < 100000; ++i) {
    uint64_t a = RandomDouble(g, 1, 0x7FE);
    uint64_t b = i % 5 == 0 ? a : (i % 5 == 1 ? a ^ 1 : RandomNear(g, a, 2));
    const double x = D(a), y = D(b);
    const bool expected[] = {x >= y, x > y, x <= y, x < y, x == y, x != y};
    for (int k = 0; k < 6; ++k) ASSERT_EQ(soft::Holds(all[k], a, b), expected[k]) << x << " " << y << " " << k;
  }
  struct Case {
    uint64_t a, b;
    bool equal, less;
  };
  const Case cases[] = {
      {kSign, 0, true, true},          // -0 = 0, yet its bits sort before +0
      {0, kSign, true, false},
      {kSubnormal, 0, false, false},   // a subnormal's bits are above +0
      {kSubnormal | kSign, 0, false, true},
      {B(-1.0), B(-2.0), false, false},  // both negative: the order is reversed
      {B(-2.0), B(1e-300), false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(soft::Holds(Relation::kEqual, c.a, c.b), c.equal) << std::hex << c.a << " " << c.b;
    EXPECT_EQ(soft::Holds(Relation::kNotEqual, c.a, c.b), !c.equal);
    EXPECT_EQ(soft::Holds(Relation::kLess, c.a, c.b), c.less) << std::hex << c.a << " " << c.b;
  }
}

TEST(SoftDouble, ComparisonTokensNameTheirRelations) {
  const std::pair<uint16_t, Relation> rows[] = {
      {30, Relation::kGreaterEqual}, {33, Relation::kLess},     {34, Relation::kEqual},
      {35, Relation::kNotEqual},     {69, Relation::kEqual},    {71, Relation::kGreater},
      {72, Relation::kGreaterEqual}, {74, Relation::kLessEqual}, {104, Relation::kEqual},
      {49, Relation::kNotEqual},     {105, Relation::kGreater}, {108, Relation::kLessEqual},
  };
  for (auto [token, relation] : rows) EXPECT_EQ(DoubleRelationOfToken(token), relation) << token;
  for (uint16_t token : {0, 5, 36, 68, 75, 103, 109, 651}) EXPECT_FALSE(DoubleRelationOfToken(token)) << token;
}

TEST(SoftDouble, ApproximateEqualityRoundsAtBit16) {
  struct Case {
    uint64_t a, b;
    bool equal;
  };
  const Case cases[] = {
      {B(1.0), B(1.0 + 0x1p-40), true},   // the difference lies in the lowest word
      {B(1.0), B(1.0 + 0x1p-37), false},  // bit 15 rounds the upper part up
      {B(1.0), B(1.0 + 0x1p-30), false},
      {0x3FEFFFFFFFFFFFFF, B(1.0), true},  // the rounding carry reaches the exponent
      {0x3FF0000000007FFF, 0x3FF0000000000000, true},
      {0x3FF0000000008000, 0x3FF0000000000000, false},
      {0x3FF0000000008000, 0x3FF0000000010000, true},
      {0, kSign, false},                   // +0 and -0 differ in the upper part
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ApproxEqual(c.a, c.b), c.equal) << std::hex << c.a << " " << c.b;
    EXPECT_EQ(ApproxEqual(c.b, c.a), c.equal);
  }
}

}  // namespace
