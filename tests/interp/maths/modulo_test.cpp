// MOD on numbers: the remainder of whole numbers of the long range, taken as
// one integer step, equals the chain of double operators it stands for (the
// soft divide, FIX, the soft multiply and subtract), bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>

#include "interp/engine/float_core.h"
#include "interp/engine/maths.h"
#include "interp/interp.h"
#include "tests/interp/support/fake_pc.h"

namespace {

using namespace zel::engine;

class Modulo : public ::testing::Test {
 public:
  Modulo() : m(zeltest::TestConfig()), fake(m), z(m) {}

  // a - b * FIX(a / b), each step by the soft routines.
  uint64_t Chain(uint64_t a, uint64_t b) {
    const uint64_t q = soft::Divide(a, b).value;
    const uint64_t whole = maths::Fix(z, q);
    return soft::Subtract(a, soft::Multiply(b, whole).value).value;
  }

  pc::Machine m;
  zeltest::FakePc fake;
  zel::Interp z;
};

uint64_t Bits(double d) { return std::bit_cast<uint64_t>(d); }

TEST_F(Modulo, WholeNumbersMatchTheChainOfDoubleSteps) {
  const int64_t edges[] = {1, -1, 2, -2, 3, 7, -7, 26, 1000, 65535, 65536, 2147483647, -2147483647, -2147483648};
  for (int64_t a : edges)
    for (int64_t b : edges) {
      const uint64_t x = Bits(double(a)), y = Bits(double(b));
      ASSERT_EQ(maths::Modulo(z, x, y), Chain(x, y)) << a << " MOD " << b;
    }
  std::mt19937_64 g(27122026);
  for (int i = 0; i < 100000; ++i) {
    const auto a = static_cast<int32_t>(g());
    auto b = static_cast<int32_t>(g() >> (g() % 32));
    if (b == 0) b = 3;
    if (a == 0) continue;
    const uint64_t x = Bits(double(a)), y = Bits(double(b));
    ASSERT_EQ(maths::Modulo(z, x, y), Chain(x, y)) << a << " MOD " << b;
  }
}

// Hand-worked: the sign of a, +0 for a zero remainder, fractions and zeros
// the general way, and b = 0 raises 1.
TEST_F(Modulo, SignsZerosAndFractions) {
  EXPECT_EQ(maths::Modulo(z, Bits(-7), Bits(2)), Bits(-1));
  EXPECT_EQ(maths::Modulo(z, Bits(7), Bits(-2)), Bits(1));
  EXPECT_EQ(maths::Modulo(z, Bits(-6), Bits(3)), Bits(0.0));
  EXPECT_EQ(maths::Modulo(z, Bits(7.5), Bits(2)), Bits(1.5));
  EXPECT_EQ(maths::Modulo(z, Bits(0), Bits(5)), Chain(Bits(0), Bits(5)));
  int raised = 0;
  try {
    maths::Modulo(z, Bits(5), Bits(0));
  } catch (const zel::ErrorTrapJump& jump) {
    raised = jump.error;
  }
  EXPECT_EQ(raised, 1);
}

}  // namespace
