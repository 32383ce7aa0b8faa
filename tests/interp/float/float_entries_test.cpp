// The engine's floating-point entries: each build's path is chosen at run
// time, results pass through, and a failing operation raises its build's
// error number through RaiseError (1 and 2 in software, 125 on the
// coprocessor).
#include <gtest/gtest.h>

#include <functional>

#include "interp/build_info.h"
#include "interp/engine/float_core.h"
#include "interp/interp.h"
#include "tests/interp/float/host_reference.h"
#include "tests/interp/support/fake_pc.h"

namespace {

using namespace zel::engine;
using floattest::B;

class FloatEntries : public ::testing::Test {
 protected:
  FloatEntries() : m(zeltest::TestConfig()), fake(m), z(m) {}
  ~FloatEntries() override { zel::SetBuild({}); }

  // The error number the call raised, or 0.
  int Raised(const std::function<void()>& call) {
    try {
      call();
    } catch (const zel::ErrorTrapJump& jump) {
      EXPECT_EQ(z.engine.err, jump.error);
      return jump.error;
    }
    return 0;
  }

  pc::Machine m;
  zeltest::FakePc fake;
  zel::Interp z;
};

TEST_F(FloatEntries, EachBuildRaisesItsOwnErrors) {
  const uint64_t one = B(1.0), zero = 0, max = B(1.7e308), big = B(3e9);
  struct Case {
    const char* what;
    std::function<void(zel::Interp&)> call;
    int software, coprocessor;
  };
  const Case cases[] = {
      {"1 / 0", [&](zel::Interp& i) { DoubleDivide(i, one, zero); }, 1, 125},
      {"overflowing product", [&](zel::Interp& i) { DoubleMultiply(i, max, max); }, 2, 125},
      {"overflowing sum", [&](zel::Interp& i) { DoubleAdd(i, max, max); }, 2, 125},
      {"overflowing difference", [&](zel::Interp& i) { DoubleSubtract(i, max, B(-1.7e308)); }, 2, 125},
      {"3E9 to an integer", [&](zel::Interp& i) { DoubleToLong(i, big); }, 2, 125},
      {"extended overflow", [&](zel::Interp& i) {
         ExtendedReal x = ExtendedReal::Make(false, 0x7F00, uint64_t{1} << 63);
         ExtendedMultiply(i, x, x);
       }, 2, 125},
      {"extended to double overflow", [&](zel::Interp& i) {
         ExtendedToDouble(i, ExtendedReal::Make(false, 0x5000, uint64_t{1} << 63));
       }, 2, 125},
      {"extended divide by zero", [&](zel::Interp& i) { ExtendedDivide(i, LongToExtended(1), ExtendedReal{}); }, 1, 125},
  };
  for (bool uses87 : {false, true}) {
    zel::SetBuild({false, uses87});
    for (const Case& c : cases) EXPECT_EQ(Raised([&] { c.call(z); }), uses87 ? c.coprocessor : c.software) << c.what;
  }
}

TEST_F(FloatEntries, ResultsFollowTheBuildsArithmetic) {
  // 1/3: the software quotient has its last bit raised; the coprocessor's is
  // the nearest double. 0.1 + 0.2 truncates in software.
  const uint64_t one = B(1.0), three = B(3.0);
  zel::SetBuild({});
  EXPECT_EQ(DoubleDivide(z, one, three), 0x3FD5555555555556u);
  EXPECT_EQ(DoubleAdd(z, B(0.1), B(0.2)), 0x3FD3333333333333u);
  EXPECT_TRUE(DoubleHolds(z, Relation::kEqual, B(-0.0), 0));
  EXPECT_EQ(DoubleToLong(z, B(-7.9)), -7);
  zel::SetBuild({false, true});
  EXPECT_EQ(DoubleDivide(z, one, three), floattest::B(1.0 / 3.0));
  EXPECT_EQ(DoubleAdd(z, B(0.1), B(0.2)), 0x3FD3333333333334u);
  EXPECT_EQ(DoubleToLong(z, B(-7.9)), -7);
  EXPECT_EQ(Raised([&] { DoubleHolds(z, Relation::kLess, 0x7FF8000000000000, one); }), 125);
  // Both builds: the exact conversions and the 10-byte round trip.
  for (bool uses87 : {false, true}) {
    zel::SetBuild({false, uses87});
    EXPECT_EQ(LongToDouble(-5), B(-5.0));
    EXPECT_EQ(ExtendedToDouble(z, DoubleToExtended(z, B(-1.25e-7))), B(-1.25e-7));
    EXPECT_EQ(ExtendedToLong(z, ExtendedSquareRoot(z, LongToExtended(144))), 12);
    EXPECT_EQ(ExtendedToDouble(z, ExtendedTimesTen(z, LongToExtended(7))), B(70.0));
    EXPECT_EQ(ExtendedToDouble(z, ExtendedRoundToInteger(z, DoubleToExtended(z, B(-6.75)))), B(-7.0));
  }
}

}  // namespace
