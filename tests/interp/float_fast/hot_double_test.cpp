// The inline double entries against the soft routines kept as the reference:
// every result and every raised error must be the same bit for bit, over a
// random mix built to reach the range's edges and the rounding cases.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "interp/build_info.h"
#include "interp/engine/float_core.h"
#include "interp/interp.h"
#include "tests/interp/support/fake_pc.h"

namespace {

using namespace zel::engine;

constexpr uint64_t kSign = uint64_t{1} << 63;

uint64_t B(double x) { return std::bit_cast<uint64_t>(x); }

// One operand of the mix: integers of every size, fractions with few
// significant bits, raw bit patterns (fields 0 and 7FFh included), and the
// exponent extremes.
uint64_t Operand(std::mt19937_64& g) {
  const uint64_t r = g();
  const uint64_t sign = (r & 1) ? kSign : 0;
  switch (g() % 8) {
    case 0: return B(static_cast<double>(static_cast<int32_t>(g() % 4001) - 2000));
    case 1: return B(static_cast<double>(static_cast<int64_t>(g() >> (11 + g() % 40)))) | sign;
    case 2: {  // k / 2^n: integral mantissas at any scale
      const double k = static_cast<double>(g() >> (11 + g() % 53));
      return B(std::ldexp(k, static_cast<int>(g() % 200) - 100)) | sign;
    }
    case 3: return g();  // any pattern
    case 4: {  // the range's edges, few or many significant bits
      static constexpr uint64_t kFields[] = {0, 1, 2, 3, 0x7FC, 0x7FD, 0x7FE, 0x7FF};
      const uint64_t fraction = (g() % 2) ? (g() >> 12) : (g() >> 12) & ~((uint64_t{1} << (g() % 52)) - 1);
      return sign | (kFields[g() % 8] << 52) | fraction;
    }
    case 5: return B(static_cast<double>(static_cast<int32_t>(g())));  // the long range
    default: return B(std::ldexp(static_cast<double>(g() % 64), static_cast<int>(g() % 2100) - 1074)) | sign;
  }
}

// The second operand: often derived from the first (near-equal magnitudes,
// the same value, exponents that put a product at the range's edges).
uint64_t Partner(std::mt19937_64& g, uint64_t a) {
  const uint64_t sign = (g() & 1) ? kSign : 0;
  switch (g() % 6) {
    case 0: return a ^ (g() % 8) ^ sign;                                   // near-equal
    case 1: return (a + ((g() % 5) << 52)) ^ sign;                          // a few binades away
    case 2: return a ^ (uint64_t{1} << (g() % 52)) ^ (g() % 2 ? kSign : 0);  // one bit apart
    case 3: {  // the product's field lands on 0, 1, 2 or 7FEh-7FFh
      const int64_t fa = static_cast<int64_t>((a >> 52) & 0x7FF);
      static constexpr int64_t kTargets[] = {0, 1, 2, 0x7FE, 0x7FF};
      int64_t fb = kTargets[g() % 5] + 0x3FF - fa - static_cast<int64_t>(g() % 2);
      fb = fb < 1 ? 1 : fb > 0x7FE ? 0x7FE : fb;
      const uint64_t fraction = (g() >> 12) & ~((uint64_t{1} << (g() % 53)) - 1);
      return sign | (static_cast<uint64_t>(fb) << 52) | (fraction & ((uint64_t{1} << 52) - 1));
    }
    default: return Operand(g);
  }
}

class HotDouble : public ::testing::Test {
 protected:
  HotDouble() : m(zeltest::TestConfig()), fake(m), z(m) { zel::SetBuild({}); }
  ~HotDouble() override { zel::SetBuild({}); }

  // The entry's result, or the error number it raised.
  template <class F>
  DoubleResult Run(F f) {
    try {
      return {f()};
    } catch (const zel::ErrorTrapJump& jump) {
      return {0, static_cast<int8_t>(jump.error)};
    }
  }

  pc::Machine m;
  zeltest::FakePc fake;
  zel::Interp z;
};

void ExpectSame(const DoubleResult& got, const DoubleResult& want, const char* op, uint64_t a, uint64_t b) {
  ASSERT_EQ(got.error, want.error) << op << std::hex << " a=" << a << " b=" << b;
  ASSERT_EQ(got.value, want.value) << op << std::hex << " a=" << a << " b=" << b;
}

TEST_F(HotDouble, EntriesEqualTheSoftRoutinesOnARandomMix) {
  std::mt19937_64 g(20261227);
  constexpr int kPairs = 200000;
  for (int i = 0; i < kPairs; ++i) {
    const uint64_t a = Operand(g);
    const uint64_t b = (i % 2) ? Partner(g, a) : Operand(g);
    ExpectSame(Run([&] { return DoubleAdd(z, a, b); }), soft::Add(a, b), "+", a, b);
    ExpectSame(Run([&] { return DoubleSubtract(z, a, b); }), soft::Subtract(a, b), "-", a, b);
    ExpectSame(Run([&] { return DoubleMultiply(z, a, b); }), soft::Multiply(a, b), "*", a, b);
    const LongResult want = soft::DoubleToLong(a);
    const DoubleResult got = Run([&] { return static_cast<uint64_t>(static_cast<uint32_t>(DoubleToLong(z, a))); });
    ASSERT_EQ(got.error, want.error) << std::hex << a;
    ASSERT_EQ(got.value, static_cast<uint32_t>(want.value)) << std::hex << a;
  }
}

// The divisor for a quotient test: near the dividend's mantissa (quotients
// just below and above 1, where the kept bits or the guard bits are all ones
// or all zeros), a quotient field at the range's edges, or any operand.
uint64_t Divisor(std::mt19937_64& g, uint64_t a) {
  constexpr uint64_t kFraction = (uint64_t{1} << 52) - 1;
  const uint64_t sign = (g() & 1) ? kSign : 0;
  const int64_t fa = static_cast<int64_t>((a >> 52) & 0x7FF);
  switch (g() % 5) {
    case 0: {  // the same mantissa, a few units either way, any field
      const uint64_t fraction = ((a & kFraction) + (g() % 9) - 4) & kFraction;
      return sign | ((1 + g() % 0x7FE) << 52) | fraction;
    }
    case 1: {  // the quotient's field lands on 0, 1, 2 or 7FEh-7FFh
      static constexpr int64_t kTargets[] = {0, 1, 2, 0x7FE, 0x7FF};
      int64_t fb = fa - kTargets[g() % 5] + 0x3FF - static_cast<int64_t>(g() % 2);
      fb = fb < 1 ? 1 : fb > 0x7FE ? 0x7FE : fb;
      return sign | (static_cast<uint64_t>(fb) << 52) | (g() >> 12);
    }
    case 2: {  // mantissas with few bits: exact quotients and short remainders
      const uint64_t fraction = (g() >> 12) & ~((uint64_t{1} << (g() % 53)) - 1);
      return sign | ((1 + g() % 0x7FE) << 52) | (fraction & kFraction);
    }
    case 3: return a ^ (uint64_t{1} << (g() % 52));
    default: return Operand(g);
  }
}

// The inline quotient (one wide division) against the soft routine's long
// form, results and errors (1 for a divisor of field 0, 2 beyond the range).
TEST_F(HotDouble, QuotientEqualsTheSoftRoutineOnARandomMix) {
  std::mt19937_64 g(19871225);
  constexpr int kPairs = 300000;
  for (int i = 0; i < kPairs; ++i) {
    const uint64_t a = Operand(g);
    const uint64_t b = (i % 4) ? Divisor(g, a) : Operand(g);
    ExpectSame(Run([&] { return DoubleDivide(z, a, b); }), soft::Divide(a, b), "/", a, b);
    ExpectSame(Run([&] { return DoubleDivide(z, b, a); }), soft::Divide(b, a), "/", b, a);
  }
}

// Quotients worked by hand. The 53 kept bits are the truncated quotient; one
// unit is added only when one of the 16 bits below them is 1, so a remainder
// smaller than 2^-16 units is dropped. (A carry out of the mantissa cannot
// happen: a 53-bit quotient of all ones needs ma = 2mb - 1 >= 2^53 + 1.)
TEST_F(HotDouble, HandWorkedQuotients) {
  const double minNormal = std::ldexp(1.0, -1022);
  struct Case {
    uint64_t a, b;
    uint64_t want;
    int error;
  };
  const std::vector<Case> cases = {
      {B(1.0), B(3.0), 0x3FD5555555555556, 0},  // bits remain: the last bit raised (the host rounds down)
      {B(2.0), B(3.0), 0x3FE5555555555556, 0},
      {B(-10.0), B(4.0), B(-2.5), 0},  // exact
      {B(3.0), B(3.0), B(1.0), 0},
      {B(1.0), B(1000.0), 0x3F50624DD2F1A9FC, 0},
      // 1/(1 + 2^-52) = 1 - 2^-52 + 2^-104 ...: the remainder lies below the
      // guard bits, so no unit is added.
      {B(1.0), B(1.0 + std::ldexp(1.0, -52)), 0x3FEFFFFFFFFFFFFE, 0},
      // The remainder is floor(mb / 2^16), just short of a one in the guard
      // bits: no unit added.
      {0x3FF915A980AB7BDC, 0x3FF00123456789AB, 0x3FF913E0FA57B0CB, 0},
      {B(0.0), B(5.0), 0, 0},
      {B(-0.0), B(5.0), kSign, 0},                  // the dividend itself
      {0x0000000000000123, B(5.0), 0x0000000000000123, 0},  // field 0 given back as it is
      {B(5.0), B(0.0), 0, 1},
      {B(5.0), B(-0.0), 0, 1},
      {B(0.0), B(0.0), 0, 1},
      {B(5.0), 0x000FFFFFFFFFFFFF, 0, 1},  // a subnormal divisor counts as 0
      {B(1e300), B(1e-10), 0, 2},
      {B(1.7976931348623157e308), B(0.5), 0, 2},
      {B(1.7976931348623157e308), B(1.0), B(1.7976931348623157e308), 0},
      {B(1e-300), B(1e100), 0, 0},  // below the range: 0
      {B(minNormal), B(2.0), 0, 0},
      {B(2.0 * minNormal), B(2.0), B(minNormal), 0},
      {B(-1.5 * minNormal), B(1.0 + std::ldexp(1.0, -52)), 0x8017FFFFFFFFFFFF, 0},  // field 1 kept
  };
  for (const Case& c : cases) {
    const DoubleResult got = Run([&] { return DoubleDivide(z, c.a, c.b); });
    EXPECT_EQ(got.error, c.error) << std::hex << c.a << " / " << c.b;
    if (c.error == 0) {
      EXPECT_EQ(got.value, c.want) << std::hex << c.a << " / " << c.b << " gave " << got.value;
    }
    const DoubleResult ref = soft::Divide(c.a, c.b);
    EXPECT_EQ(ref.error, c.error) << std::hex << c.a << " / " << c.b;
    if (c.error == 0) {
      EXPECT_EQ(ref.value, c.want) << std::hex << c.a << " / " << c.b << " gave " << ref.value;
    }
  }
}

// Cases where the host's exact-looking answer differs from the soft one, so
// the inline path must leave them to the soft routine, and the edges of each
// path. Expected values worked by hand from the truncating rules.
TEST_F(HotDouble, HandWorkedEdges) {
  const uint64_t two53 = B(9007199254740992.0);
  struct Case {
    char op;
    double a, b;
    uint64_t want;
    int error;
  };
  const std::vector<Case> cases = {
      // 1 - (1/4 + 2^-53): the subtrahend's last bit is lost in the alignment,
      // so the soft difference is 3/4 although 3/4 - 2^-53 is a double.
      {'-', 1.0, 0.25 + std::ldexp(1.0, -53), B(0.75), 0},
      // 2^53 - 1 + 4 = 2^53 + 3: truncated to 2^53 + 2 (the host rounds to + 4).
      {'+', 9007199254740991.0, 4.0, two53 + 1, 0},
      {'+', 1.0, 1e-17, B(1.0), 0},
      {'+', 3.0, -3.0, 0, 0},
      {'-', -0.0, -0.0, B(-0.0), 0},  // a zero subtrahend leaves a
      {'+', 1.5, 2.25, B(3.75), 0},
      {'+', 1.7976931348623157e308, 1.7976931348623157e308, 0, 2},
      {'-', 2.2250738585072014e-308, 2.2250738585072019e-308, 0, 0},  // below the range: 0
      {'*', 1e300, 1e10, 0, 2},
      {'*', 1e-300, 1e-100, 0, 0},
      {'*', -0.0, 5.0, 0, 0},
      {'*', 3.0, -7.0, B(-21.0), 0},
      {'*', 1.5, std::ldexp(1.0, -1022), B(std::ldexp(1.5, -1022)), 0},
      {'*', 0.5, std::ldexp(1.0, -1022), 0, 0},     // field 0: 0, not the subnormal
      {'*', 0.75, std::ldexp(1.0, -1021), B(std::ldexp(1.5, -1022)), 0},
      {'*', 1.0 / 3.0, 3.0, B(1.0) - 1, 0},         // omitted partial products truncate
  };
  for (const Case& c : cases) {
    const uint64_t a = B(c.a), b = B(c.b);
    DoubleResult got = c.op == '+'   ? Run([&] { return DoubleAdd(z, a, b); })
                       : c.op == '-' ? Run([&] { return DoubleSubtract(z, a, b); })
                                     : Run([&] { return DoubleMultiply(z, a, b); });
    EXPECT_EQ(got.error, c.error) << c.a << c.op << c.b;
    if (c.error == 0) {
      EXPECT_EQ(got.value, c.want) << std::hex << c.a << c.op << c.b << " " << got.value;
    }
  }
}

TEST_F(HotDouble, ConversionToLongAtItsBoundaries) {
  struct Case {
    uint64_t x;
    int32_t want;
    int error;
  };
  const std::vector<Case> cases = {
      {B(2147483647.9), 2147483647, 0}, {B(-2147483647.9), -2147483647, 0}, {B(-2147483648.0), INT32_MIN, 0},
      {B(2147483648.0), 0, 2},          {B(-2147483649.0), 0, 2},           {B(-0.9), 0, 0},
      {B(-0.0), 0, 0},                  {0x0000000000000123, 0, 0},         {0x7FF0000000000000, 0, 2},
      {0xFFF8000000000000, 0, 2},       {B(1.0), 1, 0},                     {B(-2.5), -2, 0},
  };
  for (const Case& c : cases) {
    const DoubleResult got = Run([&] { return static_cast<uint64_t>(static_cast<uint32_t>(DoubleToLong(z, c.x))); });
    EXPECT_EQ(got.error, c.error) << std::hex << c.x;
    if (c.error == 0) {
      EXPECT_EQ(static_cast<int32_t>(static_cast<uint32_t>(got.value)), c.want) << std::hex << c.x;
    }
  }
}

}  // namespace
