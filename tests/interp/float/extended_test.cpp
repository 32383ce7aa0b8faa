// The software ExtendedReal routines: the 10-byte layout, conversions from
// and to doubles (round trips, the first-dropped-bit rounding, range), and the
// arithmetic against the host's 80-bit long double, which rounds 64-bit
// mantissas to nearest as these routines do.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

#include "interp/engine/float_core.h"
#include "tests/interp/float/host_reference.h"

namespace {

using namespace zel::engine;
using namespace floattest;

// Seeded random operands go through the soft routines and through the host's x87 unit, and the two
// results are compared as 10-byte values, so one wrong bit fails. Host and FromHost carry values
// across by copying bytes, and HostLong does the reference arithmetic. Those comparisons are built
// only for x86; the layout, rounding, range and ordering tests use expected values worked out by
// hand and run on any host. Because the seeds are fixed, a reported index i leads back to the same
// operands.
constexpr int32_t kBias = ExtendedReal::kBias;

// The exponent falls within spread of the bias and the mantissa has its top bit set, so the result
// is a normal number as long as spread stays below the bias.
ExtendedReal RandomExtended(std::mt19937_64& g, int spread) {
  const auto e = static_cast<int32_t>(kBias + static_cast<int>(g() % static_cast<uint64_t>(2 * spread + 1)) - spread);
  uint64_t m = g() | (uint64_t{1} << 63);
  // One mantissa in four loses its low k bits, k from 0 to 63, which brings up exact results and
  // ties. The top bit survives even k = 63.
  if (g() % 4 == 0) m &= ~((uint64_t{1} << (g() % 64)) - 1);
  return ExtendedReal::Make((g() & 1) != 0, e, m);
}

TEST(Extended, TenByteLayout) {
  const std::array<uint8_t, 10> one = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
  EXPECT_EQ(soft::DoubleToExtended(B(1.0)).Bytes(), one);
  // -10 is -1.25 * 2^3: the mantissa is A000000000000000h, the exponent 3FFFh + 3 = 4002h, and the
  // sign bit makes that C002h. Both parts are stored low byte first.
  const std::array<uint8_t, 10> minusTen = {0, 0, 0, 0, 0, 0, 0, 0xA0, 0x02, 0xC0};
  EXPECT_EQ(soft::DoubleToExtended(B(-10.0)).Bytes(), minusTen);
  EXPECT_EQ(ExtendedReal::FromBytes(minusTen), soft::DoubleToExtended(B(-10.0)));
}

#if defined(__x86_64__) || defined(__i386__)

// The host's long double is the x87's 80-bit real: the same 10 bytes.
long double Host(const ExtendedReal& x) {
  // A long double takes more room than its 10 value bytes, so the rest is set before the copy.
  long double d = 0;
  std::array<uint8_t, 10> b = x.Bytes();
  std::memcpy(&d, b.data(), b.size());
  return d;
}
ExtendedReal FromHost(long double d) {
  std::array<uint8_t, 10> b{};
  std::memcpy(b.data(), &d, b.size());
  return ExtendedReal::FromBytes(b);
}

// The volatile operands keep the compiler from folding the operation, so it is carried out by the
// host at run time.
[[gnu::noinline]] long double HostLong(Op op, long double a, long double b) {
  volatile long double x = a, y = b;
  switch (op) {
    case Op::kAdd: return x + y;
    case Op::kSubtract: return x - y;
    case Op::kMultiply: return x * y;
    case Op::kDivide: return x / y;
  }
  return 0;
}

TEST(Extended, DoublesConvertExactlyAndBack) {
  std::mt19937_64 g(11);
  for (int i = 0; i < 100000; ++i) {
    // 1 and 7FEh are the lowest and highest exponent fields of normal doubles. Their 53-bit
    // mantissas fit in 64 bits, so the way back must lose nothing.
    const uint64_t d = RandomDouble(g, 1, 0x7FE);
    const ExtendedReal x = soft::DoubleToExtended(d);
    ASSERT_EQ(x, FromHost(static_cast<long double>(D(d)))) << std::hex << d;
    DoubleResult back = soft::ExtendedToDouble(x);
    ASSERT_EQ(back.error, 0);
    ASSERT_EQ(back.value, d);
  }
}

TEST(Extended, FourOperationsRoundLikeTheHostsLongDouble) {
  std::mt19937_64 g(12);
  for (int i = 0; i < 100000; ++i) {
    // Exponents within 2000 of the bias keep products and quotients well inside the 15-bit range,
    // so only values are compared here and no errors.
    const ExtendedReal a = RandomExtended(g, 2000);
    ExtendedReal b = RandomExtended(g, i % 2 ? 70 : 2000);
    // Every third b takes the exponent of a but keeps its own sign, so that leading bits cancel in
    // add or subtract.
    if (i % 3 == 0) b.signExponent = static_cast<uint16_t>((b.signExponent & 0x8000) | a.Exponent());
    const long double x = Host(a), y = Host(b);
    ASSERT_EQ(soft::ExtendedAdd(a, b).value, FromHost(HostLong(Op::kAdd, x, y))) << i;
    ASSERT_EQ(soft::ExtendedSubtract(a, b).value, FromHost(HostLong(Op::kSubtract, x, y))) << i;
    ASSERT_EQ(soft::ExtendedMultiply(a, b).value, FromHost(HostLong(Op::kMultiply, x, y))) << i;
    ASSERT_EQ(soft::ExtendedDivide(a, b).value, FromHost(HostLong(Op::kDivide, x, y))) << i;
  }
}

TEST(Extended, SquareRootAndTimesTenRoundLikeTheHost) {
  std::mt19937_64 g(13);
  for (int i = 0; i < 100000; ++i) {
    ExtendedReal a = RandomExtended(g, 3000);
    const long double x = Host(a);
    ASSERT_EQ(soft::ExtendedTimesTen(a).value, FromHost(HostLong(Op::kMultiply, x, 10.0L))) << i;
    a.signExponent &= 0x7FFF;
    // x was read before the sign was cleared from a, so it is made positive here too; the host's
    // root of a negative number would be a NaN.
    volatile long double v = x < 0 ? -x : x;
    ASSERT_EQ(soft::ExtendedSquareRoot(a), FromHost(sqrtl(v))) << i;
  }
  EXPECT_EQ(soft::ExtendedSquareRoot(soft::DoubleToExtended(B(2.25))), soft::DoubleToExtended(B(1.5)));
}

TEST(Extended, RoundToIntegerTakesHalvesAwayFromZero) {
  std::mt19937_64 g(14);
  for (int i = 0; i < 100000; ++i) {
    ExtendedReal a = RandomExtended(g, 70);
    if (i % 5 == 0) a.mantissa &= ~uint64_t{0} << (g() % 64);  // halves and integers come up
    volatile long double x = Host(a);
    // roundl takes halves away from zero whatever the rounding mode, which makes it a fit
    // reference.
    const ExtendedReal expected = FromHost(roundl(x));
    const ExtendedReal r = soft::ExtendedRoundToInteger(a);
    if (expected.IsZero()) {
      ASSERT_TRUE(r.IsZero()) << i;  // the host keeps the sign of a zero
    } else {
      ASSERT_EQ(r, expected) << i;
    }
  }
  // The last value is the largest double below 0.5. Adding 0.5 in double precision and cutting off
  // would give 1, but the right answer is 0.
  const double halves[] = {0.5, 1.5, 2.5, -2.5, 0.49999999999999994};
  const double rounded[] = {1.0, 2.0, 3.0, -3.0, 0.0};
  for (size_t k = 0; k < 5; ++k)
    EXPECT_EQ(soft::ExtendedRoundToInteger(soft::DoubleToExtended(B(halves[k]))), soft::DoubleToExtended(B(rounded[k])))
        << halves[k];
}

TEST(Extended, LongsConvertExactly) {
  std::mt19937_64 g(15);
  for (int i = 0; i < 100000; ++i) {
    // The random shift varies the size of the numbers. Only a shift of 0 can leave the sign bit
    // set, so negative values are rare.
    const auto n = static_cast<int32_t>(static_cast<uint32_t>(g()) >> (g() % 32));
    ASSERT_EQ(soft::LongToExtended(n), FromHost(static_cast<long double>(n))) << n;
    // INT32_MIN itself counts as out of range on the way back and gives 0.
    ASSERT_EQ(soft::ExtendedToLong(soft::LongToExtended(n)), n == INT32_MIN ? 0 : n) << n;
  }
}

#endif  // x86 host

TEST(Extended, ToDoubleRoundsByTheFirstDroppedBit) {
  struct Case {
    ExtendedReal x;
    uint64_t expected;
    int8_t error;
  };
  const uint64_t top = uint64_t{1} << 63;
  // A double keeps the top 53 of 64 mantissa bits, so 11 are dropped and 400h is the first of
  // them. It alone decides: 400h rounds up and 3FFh does not. Results below the normal range
  // become plus zero, even for a negative operand, and not a subnormal.
  const Case cases[] = {
      {ExtendedReal::Make(false, kBias, top | 0x400), B(1.0 + 0x1p-52), 0},  // a tie goes up
      {ExtendedReal::Make(false, kBias, top | 0x3FF), B(1.0), 0},
      {ExtendedReal::Make(true, kBias, ~uint64_t{0}), B(-2.0), 0},            // the carry raises the exponent
      {ExtendedReal::Make(false, kBias + 1023, ~uint64_t{0} >> 11 << 11), 0x7FEFFFFFFFFFFFFF, 0},
      {ExtendedReal::Make(false, kBias + 1023, ~uint64_t{0}), 0, 2},          // rounds up to field 7FFh
      {ExtendedReal::Make(false, kBias + 1024, top), 0, 2},
      {ExtendedReal::Make(false, kBias - 1022, top), B(DBL_MIN), 0},
      {ExtendedReal::Make(true, kBias - 1023, ~uint64_t{0}), B(-DBL_MIN), 0},  // rounded up into the range
      {ExtendedReal::Make(true, kBias - 1023, top | 0x3FF), 0, 0},            // below the range: 0
      {ExtendedReal::Make(false, 0, top), 0, 0},                              // exponent 0 is zero
  };
  for (const Case& c : cases) {
    DoubleResult r = soft::ExtendedToDouble(c.x);
    EXPECT_EQ(r.error, c.error) << std::hex << c.x.signExponent << " " << c.x.mantissa;
    // After an error the value is left unchecked.
    if (c.error == 0) {
      EXPECT_EQ(r.value, c.expected) << std::hexfloat << D(r.value);
    }
  }
}

TEST(Extended, ToLongRoundsByTheLastBitShiftedOut) {
  // Magnitudes below 1 give 0, even 0.7, unlike ExtendedRoundToInteger, which takes 0.5 to 1. Out
  // of range gives 0 as well, but -2147483647.5 still rounds to INT32_MIN.
  const std::pair<double, int32_t> cases[] = {
      {0.7, 0},           {-0.9, 0},          {1.5, 2},        {-1.5, -2},
      {2.49, 2},          {123456.5, 123457}, {2147483647.0, 2147483647},
      {2147483647.5, 0},  {-2147483647.5, INT32_MIN},          {2147483648.0, 0},
      {-2147483648.0, 0}, {1e12, 0},
  };
  for (auto [x, n] : cases) EXPECT_EQ(soft::ExtendedToLong(soft::DoubleToExtended(B(x))), n) << x;
}

TEST(Extended, RangeAndZeroRules) {
  const ExtendedReal huge = ExtendedReal::Make(false, 0x7000, uint64_t{1} << 63);
  const ExtendedReal tiny = ExtendedReal::Make(false, 0x0100, uint64_t{1} << 63);
  const ExtendedReal one = soft::LongToExtended(1);
  // The exponents add to 7000h + 7000h - 3FFFh = A001h, beyond the 15-bit field, hence error 2.
  // For tiny the same sum is negative and the product becomes zero.
  EXPECT_EQ(soft::ExtendedMultiply(huge, huge).error, 2);
  EXPECT_TRUE(soft::ExtendedMultiply(tiny, tiny).value.IsZero());
  EXPECT_EQ(soft::ExtendedDivide(one, ExtendedReal{}).error, 1);
  EXPECT_EQ(soft::ExtendedDivide(huge, tiny).error, 2);
  // Ten is 1.25 * 2^3, so the exponent would rise by 3 from 7FFEh.
  EXPECT_EQ(soft::ExtendedTimesTen(ExtendedReal::Make(false, 0x7FFE, uint64_t{1} << 63)).error, 2);
  EXPECT_TRUE(soft::ExtendedSubtract(one, one).value.IsZero());
  EXPECT_EQ(soft::ExtendedAdd(ExtendedReal{}, one).value, one);
  EXPECT_TRUE(soft::ExtendedSquareRoot(ExtendedReal{}).IsZero());
  EXPECT_EQ(soft::ExtendedSquareRoot(soft::LongToExtended(-16)), soft::LongToExtended(4));  // the magnitude's root
  // 1 + 2^-63 keeps its last bit: the routines carry 64 mantissa bits.
  const ExtendedReal bit63 = ExtendedReal::Make(false, kBias - 63, uint64_t{1} << 63);
  EXPECT_EQ(soft::ExtendedAdd(one, bit63).value.mantissa, (uint64_t{1} << 63) | 1);
}

TEST(Extended, CompareOrdersValues) {
  const ExtendedReal minusTwo = soft::LongToExtended(-2), minusOne = soft::LongToExtended(-1);
  const ExtendedReal zero{}, negZero = ExtendedReal::Make(true, 0, 0), half = soft::DoubleToExtended(B(0.5));
  // The values ascend, so comparing the indexes i and j gives the expected sign for all 36 pairs,
  // equal ones included.
  const ExtendedReal seq[] = {minusTwo, minusOne, zero, half, soft::LongToExtended(1), soft::LongToExtended(3)};
  for (size_t i = 0; i < 6; ++i)
    for (size_t j = 0; j < 6; ++j) EXPECT_EQ(soft::CompareExtended(seq[i], seq[j]), i < j ? -1 : (i > j ? 1 : 0));
  // The two zeros differ in their sign bit but must compare equal.
  EXPECT_EQ(soft::CompareExtended(zero, negZero), 0);
}

}  // namespace
