// The host path of the 10-byte operations: bit for bit the soft routines'
// results and errors, on random operands over the whole exponent range, on
// the range's edges, on unnormal and zero operands, and under a control word
// the host path must not use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <random>
#include <vector>

#include "interp/engine/float_core.h"

namespace {

using namespace zel::engine;

constexpr int32_t kBias = ExtendedReal::kBias;
constexpr uint64_t kTop = uint64_t{1} << 63;

void ExpectSame(const ExtendedResult& fast, const ExtendedResult& soft, const char* op, const ExtendedReal& a,
                const ExtendedReal& b) {
  EXPECT_EQ(fast.error, soft.error) << op << " " << std::hex << a.signExponent << ":" << a.mantissa << " "
                                    << b.signExponent << ":" << b.mantissa;
  EXPECT_EQ(fast.value, soft.value) << op << " " << std::hex << a.signExponent << ":" << a.mantissa << " "
                                    << b.signExponent << ":" << b.mantissa << " gives " << fast.value.signExponent
                                    << ":" << fast.value.mantissa << " not " << soft.value.signExponent << ":"
                                    << soft.value.mantissa;
}

void CompareAll(const ExtendedReal& a, const ExtendedReal& b) {
  ExpectSame(fast::ExtendedAdd(a, b), soft::ExtendedAdd(a, b), "add", a, b);
  ExpectSame(fast::ExtendedSubtract(a, b), soft::ExtendedSubtract(a, b), "subtract", a, b);
  ExpectSame(fast::ExtendedMultiply(a, b), soft::ExtendedMultiply(a, b), "multiply", a, b);
  ExpectSame(fast::ExtendedDivide(a, b), soft::ExtendedDivide(a, b), "divide", a, b);
  ExpectSame({fast::ExtendedSquareRoot(a)}, {soft::ExtendedSquareRoot(a)}, "sqrt", a, a);
  ExpectSame(fast::ExtendedTimesTen(a), soft::ExtendedTimesTen(a), "times ten", a, a);
}

// Mantissas that stress rounding: all ones, a lone top bit, ties, short ones.
uint64_t RandomMantissa(std::mt19937_64& g) {
  switch (g() % 6) {
    case 0: return ~uint64_t{0};
    case 1: return kTop;
    case 2: return kTop | (g() & ~uint64_t{0xFFFF});
    case 3: return kTop | (g() >> (g() % 64));
    default: return g() | kTop;
  }
}

ExtendedReal RandomAround(std::mt19937_64& g, int32_t centre, int32_t spread) {
  int32_t e = centre + static_cast<int32_t>(g() % static_cast<uint64_t>(2 * spread + 1)) - spread;
  e = std::clamp(e, 0, 0x7FFF);
  return ExtendedReal::Make((g() & 1) != 0, e, RandomMantissa(g));
}

// Exponents at and next to both ends of the range, and the middle.
constexpr int32_t kEdgeExponents[] = {0, 1, 2, 3, 64, 65, kBias - 1, kBias, kBias + 1, 0x7FFC, 0x7FFD, 0x7FFE, 0x7FFF};

TEST(FastExtended, AvailableWithTheHostsDefaultControlWord) {
#if defined(__x86_64__)
  EXPECT_TRUE(fast::Available());
#else
  EXPECT_FALSE(fast::Available());
#endif
}

TEST(FastExtended, RandomOperandsGiveTheSoftResults) {
  std::mt19937_64 g(31);
  for (int i = 0; i < 40000; ++i) {
    // Near 1, with widely spread exponents, and over the whole range.
    const int32_t spread = i % 3 == 0 ? 70 : i % 3 == 1 ? 4000 : 16383;
    const ExtendedReal a = RandomAround(g, kBias, spread);
    ExtendedReal b = RandomAround(g, kBias, i % 2 ? 70 : spread);
    // Operands of nearly equal size cancel in add and subtract.
    if (i % 7 == 0) b = ExtendedReal::Make((g() & 1) != 0, a.Exponent(), a.mantissa ^ (g() >> (g() % 64)));
    CompareAll(a, b);
  }
}

TEST(FastExtended, RangeEdgesGiveTheSoftResultsAndErrors) {
  // Products and quotients that land on exponents 0, 1, 7FFEh and 7FFFh, sums
  // at the top, roots and tenfolds of the edge values.
  std::mt19937_64 g(32);
  for (int32_t ea : kEdgeExponents) {
    for (int32_t eb : kEdgeExponents) {
      for (int k = 0; k < 20; ++k) {
        const ExtendedReal a = ExtendedReal::Make((g() & 1) != 0, ea, RandomMantissa(g));
        const ExtendedReal b = ExtendedReal::Make((g() & 1) != 0, eb, RandomMantissa(g));
        CompareAll(a, b);
      }
    }
  }
  std::vector<std::pair<ExtendedReal, ExtendedReal>> pairs;
  for (int k = 0; k < 4000; ++k) {
    // a * b and a / b near the smallest and the largest exponent.
    const int32_t ea = 1 + static_cast<int32_t>(g() % 0x7FFE);
    const int32_t low = kBias + 1 - ea + static_cast<int32_t>(g() % 5) - 2;
    const int32_t high = 0x7FFE + kBias - ea + static_cast<int32_t>(g() % 5) - 2;
    const ExtendedReal a = ExtendedReal::Make(false, ea, RandomMantissa(g));
    for (int32_t eb : {low, high, ea - 1 + static_cast<int32_t>(g() % 3), ea - 0x7FFD, ea - 1})
      if (eb >= 0 && eb <= 0x7FFF) CompareAll(a, ExtendedReal::Make((g() & 1) != 0, eb, RandomMantissa(g)));
  }
}

TEST(FastExtended, ZeroAndUnnormalOperandsGiveTheSoftResults) {
  std::mt19937_64 g(33);
  const ExtendedReal special[] = {
      {},                                                  // zero
      ExtendedReal::Make(true, 0, 0),                      // minus zero
      ExtendedReal::Make(false, 0, g() | kTop),            // exponent 0 with a mantissa
      ExtendedReal::Make(false, kBias, g() >> 1),          // unnormal: no top bit
      ExtendedReal::Make(false, 0x7FFF, kTop),             // the top exponent
      ExtendedReal::Make(false, kBias, kTop),              // one
      ExtendedReal::Make(true, kBias, kTop),               // minus one
  };
  for (const ExtendedReal& a : special) {
    for (const ExtendedReal& b : special) CompareAll(a, b);
    for (int k = 0; k < 200; ++k) {
      const ExtendedReal r = RandomAround(g, kBias, 16383);
      CompareAll(a, r);
      CompareAll(r, a);
    }
  }
}

TEST(FastExtended, AnotherRoundingModeTakesTheSoftPath) {
  // Rounding upwards the host would differ; the host path must see that and
  // step aside.
  const int saved = std::fegetround();
  ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
  const bool available = fast::Available();
  std::mt19937_64 g(34);
  for (int i = 0; i < 2000; ++i) CompareAll(RandomAround(g, kBias, 70), RandomAround(g, kBias, 70));
  std::fesetround(saved);
  EXPECT_FALSE(available);
}

}  // namespace
