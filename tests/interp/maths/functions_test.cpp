// The mathematical functions as routines: the transcendental functions against
// the host's long double within the error their 64-bit evaluation leaves (and
// the looser bound of the 87 builds' 53-bit precision), the hand-worked and
// exact cases, the power forms, the rounding functions, FACT/COMBIN/PERMUT,
// the table sine, and every error they raise.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "interp/build_info.h"
#include "interp/engine/maths.h"
#include "interp/interp.h"
#include "tests/interp/float/host_reference.h"
#include "tests/interp/support/fake_pc.h"

namespace {

using namespace zel::engine;
using floattest::B;
using floattest::D;

class Maths : public ::testing::Test {
 public:
  Maths() : m(zeltest::TestConfig()), fake(m), z(m) {}
  ~Maths() override { zel::SetBuild({}); }

  // The error number the call raised, or 0.
  int Raised(const std::function<void()>& call) {
    try {
      call();
    } catch (const zel::ErrorTrapJump& jump) {
      return jump.error;
    }
    return 0;
  }
  double F(uint64_t (*f)(zel::Interp&, uint64_t), double x) { return D(f(z, B(x))); }

  pc::Machine m;
  zeltest::FakePc fake;
  zel::Interp z;
};

double Ulp(double v) {
  const double a = std::fabs(v);
  return a == 0 ? DBL_MIN : std::nextafter(a, INFINITY) - a;
}

struct Transcendental {
  const char* name;
  uint64_t (*f)(zel::Interp&, uint64_t);
  long double (*host)(long double);
  double lo, hi;
  double ulps;      // allowed error in units of the result's last place
  double absolute;  // plus this much, times max(1, |x|): what the reduction loses
};

// The software builds: every step rounds to 64 bits, the result once to 53.
// The sine's seven coefficients leave a relative error up to 2.92 x 2^-53 on
// the reduced range (worked out with the polynomial in 200-bit arithmetic);
// sine and cosine reduce by a 64-bit pi, so near their zeros the error is |x|
// times that pi's rounding; ARTANH takes the logarithm of a quotient near
// 1, which leaves about one unit of 2^-64 in absolute terms.
const Transcendental kSoftware[] = {
    {"SIN", maths::Sine, sinl, -20, 20, 4, 0x1p-62},
    {"COS", maths::Cosine, cosl, -20, 20, 4, 0x1p-62},
    {"TAN", maths::Tangent, tanl, -1.5, 1.5, 2, 0x1p-62},
    {"ASIN", maths::ArcSine, asinl, -1, 1, 1, 0},
    {"ACOS", maths::ArcCosine, acosl, -1, 1, 1, 0},
    {"ATN", maths::ArcTangent, atanl, -50, 50, 2, 0},
    {"EXP", maths::Exp, expl, -700, 700, 1, 0},
    {"EXP small", maths::Exp, expl, -1, 1, 1, 0},
    {"LOG", maths::Log, logl, 1e-300, 1e300, 1, 0},
    {"LOG near 1", maths::Log, logl, 0.5, 2, 1, 0},
    {"LOG10", maths::Log10, log10l, 1e-10, 1e10, 1, 0},
    {"LOG2", maths::Log2, log2l, 1e-10, 1e10, 1, 0},
    {"SINH", maths::Sinh, sinhl, -700, 700, 1, 0},
    {"SINH small", maths::Sinh, sinhl, -1, 1, 1, 0},
    {"COSH", maths::Cosh, coshl, -700, 700, 1, 0},
    {"TANH", maths::Tanh, tanhl, -20, 20, 1, 0},
    {"TANH small", maths::Tanh, tanhl, -0.6, 0.6, 1, 0},
    {"ARSINH", maths::Arsinh, asinhl, 0, 1e6, 1, 0},
    {"ARCOSH", maths::Arcosh, acoshl, 1, 1e6, 1, 0},
    {"ARTANH", maths::Artanh, atanhl, -0.999, 0.999, 1, 0x1p-63},
    {"SQR", maths::SquareRoot, sqrtl, 0, 1e300, 0.5000001, 0},
};

// The 87 builds hold every intermediate to 53 bits.
const Transcendental kCoprocessor[] = {
    {"SIN", maths::Sine, sinl, -20, 20, 4, 0x1p-52},
    {"COS", maths::Cosine, cosl, -20, 20, 4, 0x1p-52},
    {"TAN", maths::Tangent, tanl, -1.5, 1.5, 16, 0x1p-52},
    {"ASIN", maths::ArcSine, asinl, -1, 1, 4, 0},
    {"ACOS", maths::ArcCosine, acosl, -1, 1, 4, 0},
    {"ATN", maths::ArcTangent, atanl, -50, 50, 4, 0},
    {"EXP", maths::Exp, expl, -700, 700, 1024, 0},
    {"LOG", maths::Log, logl, 1e-300, 1e300, 4, 0},
    {"SINH", maths::Sinh, sinhl, -5, 5, 8, 0},
    {"TANH", maths::Tanh, tanhl, -20, 20, 4, 0},
    {"SQR", maths::SquareRoot, sqrtl, 0, 1e300, 0.5000001, 0},
};

void CheckAgainstHost(Maths& t, const Transcendental& f) {
  std::mt19937_64 g(12345);
  // Wide ranges are drawn on a log scale where they span many decades.
  const bool logScale = f.lo > 0 && f.hi / f.lo > 1e6;
  std::uniform_real_distribution<double> linear(f.lo, f.hi);
  std::uniform_real_distribution<double> exponent(std::log(f.lo), std::log(f.hi));
  int failures = 0;
  for (int i = 0; i < 3000 && failures < 5; ++i) {
    const double x = logScale ? std::exp(exponent(g)) : linear(g);
    const double got = t.F(f.f, x);
    const long double want = f.host(x);
    const long double err = std::fabs(static_cast<long double>(got) - want);
    const long double allowed =
        f.ulps * Ulp(static_cast<double>(want)) + f.absolute * std::fmax(1.0, std::fabs(x));
    if (err > allowed) {
      ++failures;
      ADD_FAILURE() << f.name << "(" << std::hexfloat << x << ") = " << got << ", host "
                    << static_cast<double>(want) << std::defaultfloat << ": "
                    << static_cast<double>(err / Ulp(static_cast<double>(want))) << " ulp";
    }
  }
}

TEST_F(Maths, SoftwareBuildsAgreeWithTheHostWithinTheirPrecision) {
  for (const Transcendental& f : kSoftware) CheckAgainstHost(*this, f);
}

TEST_F(Maths, CoprocessorBuildsAgreeWithinTheirPrecision) {
  zel::SetBuild({false, true});
  for (const Transcendental& f : kCoprocessor) CheckAgainstHost(*this, f);
}

// Cases worked by hand; the double PI lies 1.2246E-16 below pi, and the 64-bit
// pi of the reduction is 565 x 2^-62 above the double.
TEST_F(Maths, HandWorkedValues) {
  for (bool uses87 : {false, true}) {
    zel::SetBuild({false, uses87});
    const double pi = D(0x400921FB54442D18);
    // In the 87 builds n * pi is rounded to 53 bits: the double PI again.
    const double sinPi = F(maths::Sine, pi);
    EXPECT_GT(sinPi, uses87 ? -1e-300 : 1.2e-16) << uses87;
    EXPECT_LT(sinPi, 1.3e-16) << uses87;
    EXPECT_EQ(F(maths::Cosine, 0), 1.0) << uses87;
    EXPECT_EQ(F(maths::Tangent, 0), 0.0) << uses87;
    EXPECT_EQ(B(F(maths::Tangent, -0.0)), 0u) << uses87;
    EXPECT_NEAR(F(maths::ArcTangent, 1), pi / 4, Ulp(pi / 4)) << uses87;
    EXPECT_NEAR(F(maths::ArcTangent, -1e300), -pi / 2, Ulp(pi / 2)) << uses87;
    EXPECT_NEAR(F(maths::ArcSine, 1), pi / 2, Ulp(pi / 2)) << uses87;
    EXPECT_NEAR(F(maths::ArcSine, -1), -pi / 2, Ulp(pi / 2)) << uses87;
    EXPECT_EQ(F(maths::ArcCosine, 1), 0.0) << uses87;
    EXPECT_NEAR(F(maths::ArcCosine, -1), pi, Ulp(pi)) << uses87;
    EXPECT_NEAR(F(maths::ArcCosine, 0.5), pi / 3, Ulp(pi / 3)) << uses87;
    EXPECT_NEAR(F(maths::ArcCosine, -0.5), 2 * pi / 3, Ulp(2 * pi / 3)) << uses87;
    EXPECT_EQ(F(maths::Exp, 0), 1.0) << uses87;
    EXPECT_EQ(F(maths::Exp, -800), 0.0) << uses87;
    EXPECT_EQ(F(maths::Log, 1), 0.0) << uses87;
    EXPECT_EQ(F(maths::Log2, 1024), 10.0) << uses87;
    EXPECT_EQ(F(maths::Log10, 1000), 3.0) << uses87;
    EXPECT_EQ(F(maths::Tanh, 19), 1.0) << uses87;
    EXPECT_EQ(F(maths::Tanh, -19), -1.0) << uses87;
    EXPECT_EQ(F(maths::Cosh, 0), 1.0) << uses87;
    // Below 2^-26 the argument comes back unchanged.
    for (double tiny : {0x1p-27, -0x1.8p-30}) {
      for (auto f : {maths::Sine, maths::Tangent, maths::ArcSine, maths::ArcTangent, maths::Sinh, maths::Tanh})
        EXPECT_EQ(F(f, tiny), tiny) << uses87;
    }
    EXPECT_EQ(F(maths::SquareRoot, 0), 0.0) << uses87;
    EXPECT_EQ(F(maths::SquareRoot, -0.0), 0.0) << uses87;
    for (double sq : {1.0, 4.0, 2.25, 1e10, 0x1p-500})
      EXPECT_EQ(F(maths::SquareRoot, sq * sq), sq) << uses87;
  }
  // The root of 4 - 2^-51 is 2 - 2^-53 - 2^-108 ...: its 64 bits end with a
  // one in the first bit a double drops, so the software builds' cut rounds
  // up, carrying into the exponent (a correctly rounded double root would be
  // 2 - 2^-52). Likewise for the largest double below 1.
  zel::SetBuild({});
  EXPECT_EQ(B(F(maths::SquareRoot, D(0x400FFFFFFFFFFFFF))), B(2.0));
  EXPECT_EQ(B(F(maths::SquareRoot, D(0x3FEFFFFFFFFFFFFF))), B(1.0));
}

TEST_F(Maths, EveryErrorTheFunctionsRaise) {
  struct Case {
    const char* what;
    uint64_t (*f)(zel::Interp&, uint64_t);
    double x;
    int error;
  };
  const Case cases[] = {
      {"ASIN(1.0000001)", maths::ArcSine, 1.0000001, 3},  {"ASIN(-2)", maths::ArcSine, -2, 3},
      {"ACOS(1.0000001)", maths::ArcCosine, 1.0000001, 3}, {"ACOS(-1.5)", maths::ArcCosine, -1.5, 3},
      {"ARCOSH(0.5)", maths::Arcosh, 0.5, 3},             {"ARCOSH(-3)", maths::Arcosh, -3, 3},
      {"ARTANH(1)", maths::Artanh, 1, 3},                 {"ARTANH(-1)", maths::Artanh, -1, 3},
      {"ARTANH(7)", maths::Artanh, 7, 3},                 {"LOG(0)", maths::Log, 0, 3},
      {"LOG(-1)", maths::Log, -1, 3},                     {"LOG10(0)", maths::Log10, 0, 3},
      {"LOG2(-2)", maths::Log2, -2, 3},                   {"SQR(-1)", maths::SquareRoot, -1, 4},
      {"SQR(-1E-300)", maths::SquareRoot, -1e-300, 4},    {"EXP(710)", maths::Exp, 710, 2},
      {"EXP(1E10)", maths::Exp, 1e10, 2},                 {"SINH(1000)", maths::Sinh, 1000, 2},
      {"SINH(-1E6)", maths::Sinh, -1e6, 2},               {"COSH(800)", maths::Cosh, 800, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(Raised([&] { c.f(z, B(c.x)); }), c.error) << c.what;
  // The edges of the ranges are allowed.
  for (const Case& c : {Case{"ASIN(1)", maths::ArcSine, 1, 0}, Case{"ACOS(-1)", maths::ArcCosine, -1, 0},
                        Case{"ARCOSH(1)", maths::Arcosh, 1, 0}, Case{"EXP(709)", maths::Exp, 709, 0},
                        Case{"EXP(-1E10)", maths::Exp, -1e10, 0}, Case{"TANH(1E300)", maths::Tanh, 1e300, 0}})
    EXPECT_EQ(Raised([&] { c.f(z, B(c.x)); }), 0) << c.what;
  // The exponential's overflow is error 2 in the 87 builds too.
  zel::SetBuild({false, true});
  EXPECT_EQ(Raised([&] { maths::Exp(z, B(710)); }), 2);
  EXPECT_EQ(Raised([&] { maths::Power(z, B(10), B(400.5)); }), 2);
  EXPECT_EQ(Raised([&] { maths::Log(z, B(-1)); }), 3);
  EXPECT_EQ(Raised([&] { maths::SquareRoot(z, B(-1)); }), 4);
}

TEST_F(Maths, Power) {
  struct Case {
    double a, b, value;
  };
  const Case exact[] = {
      {-2, 3, -8},     {2, 10, 1024}, {2, -2, 0.25},     {0, 0, 1},  {0, 5, 0}, {7, 0, 1},
      {-3, 2, 9},      {-1, -3, -1},  {1.5, 2, 2.25},    {10, 22, 1e22}, {2, 1023, 0x1p1023},
      {2, -1022, 0x1p-1022}, {0.5, 1074, 0},
  };
  for (const Case& c : exact) EXPECT_EQ(D(maths::Power(z, B(c.a), B(c.b))), c.value) << c.a << "^" << c.b;
  struct Near {
    double a, b;
  };
  for (const Near& c : {Near{2, 0.5}, Near{1.5, 2.5}, Near{10, -3.5}, Near{123.456, 7.89}, Near{0.001, 0.3},
                        Near{3, 1e-5}, Near{1e100, 2.999}}) {
    const double want = static_cast<double>(powl(c.a, c.b));
    EXPECT_NEAR(D(maths::Power(z, B(c.a), B(c.b))), want, 2 * Ulp(want)) << c.a << "^" << c.b;
  }
  // 3^40 is exact in 64 bits and rounds once; 1.1^100 collects the squarings'
  // roundings at 64 bits only.
  EXPECT_EQ(D(maths::Power(z, B(3), B(40))), 12157665459056928801.0);
  EXPECT_NEAR(D(maths::Power(z, B(1.1), B(100))), static_cast<double>(powl(static_cast<long double>(1.1), 100)), Ulp(13780.6));
  struct Fails {
    double a, b;
    int error;
  };
  for (const Fails& c : {Fails{-2, 0.5, 3}, Fails{0, -1, 3}, Fails{0, -0.5, 3}, Fails{10, 400, 2},
                         Fails{10, 308.5, 2}, Fails{-10, 309, 2}})
    EXPECT_EQ(Raised([&] { maths::Power(z, B(c.a), B(c.b)); }), c.error) << c.a << "^" << c.b;
  // The integer form: repeated squaring only; a negative base is allowed.
  EXPECT_EQ(D(maths::PowerInteger(z, B(-2), 3)), -8.0);
  EXPECT_EQ(D(maths::PowerInteger(z, B(2), -3)), 0.125);
  EXPECT_EQ(D(maths::PowerInteger(z, B(0), 0)), 1.0);
  EXPECT_EQ(D(maths::PowerInteger(z, B(1), INT32_MIN)), 1.0);
  EXPECT_EQ(D(maths::PowerInteger(z, B(-1), INT32_MAX)), -1.0);
  EXPECT_EQ(Raised([&] { maths::PowerInteger(z, B(0), -2); }), 3);
  EXPECT_EQ(Raised([&] { maths::PowerInteger(z, B(2), 5000); }), 2);
  // Above 2^31 an integral exponent goes through the logarithm.
  EXPECT_EQ(D(maths::Power(z, B(1), B(0x1p40))), 1.0);
  EXPECT_EQ(Raised([&] { maths::Power(z, B(-1), B(0x1p40)); }), 3);
}

TEST_F(Maths, RoundingFunctions) {
  struct Case {
    double x, floor, ceil, fix, frac, round;
  };
  const Case cases[] = {
      {-0.5, -1, 0, 0, -0.5, -1},     {2.1, 2, 3, 2, 0x1.99999999999ap-4, 2}, {-2.7, -3, -2, -2, -0x1.6666666666668p-1, -3},
      {2.5, 2, 3, 2, 0.5, 3},         {-2.5, -3, -2, -2, -0.5, -3},  {0, 0, 0, 0, 0, 0},
      {0.25, 0, 1, 0, 0.25, 0},       {-0.25, -1, 0, 0, -0.25, 0},   {7, 7, 7, 7, 0, 7},
      {-7, -7, -7, -7, 0, -7},        {0x1.fffffffffffffp0, 1, 2, 1, 0x1.ffffffffffffep-1, 2},
      {-0x1.fffffffffffffp0, -2, -1, -1, -0x1.ffffffffffffep-1, -2},
      {0x1p52 + 1, 0x1p52 + 1, 0x1p52 + 1, 0x1p52 + 1, 0, 0x1p52 + 1},
      {-0x1p52 - 2, -0x1p52 - 2, -0x1p52 - 2, -0x1p52 - 2, 0, -0x1p52 - 2},
      {0x1p51 + 0.5, 0x1p51, 0x1p51 + 1, 0x1p51, 0.5, 0x1p51 + 1},
      {1e300, 1e300, 1e300, 1e300, 0, 1e300},
  };
  for (bool uses87 : {false, true}) {
    zel::SetBuild({false, uses87});
    for (const Case& c : cases) {
      EXPECT_EQ(F(maths::Floor, c.x), c.floor) << "FLOOR " << c.x << " 87:" << uses87;
      EXPECT_EQ(F(maths::Ceil, c.x), c.ceil) << "CEIL " << c.x << " 87:" << uses87;
      EXPECT_EQ(F(maths::Fix, c.x), c.fix) << "FIX " << c.x << " 87:" << uses87;
      EXPECT_EQ(F(maths::Frac, c.x), c.frac) << "FRAC " << c.x << " 87:" << uses87;
      // The coprocessor's addition of 0.5 rounds to even: 2^52 + 1.5 becomes 2^52 + 2.
      const bool tieToEven = uses87 && c.x == 0x1p52 + 1;
      EXPECT_EQ(F(maths::Round, c.x), tieToEven ? 0x1p52 + 2 : c.round) << "ROUND " << c.x << " 87:" << uses87;
    }
  }
  zel::SetBuild({});
  // The software builds never make a negative zero.
  for (double x : {-0.5, -0.25, -0.0}) EXPECT_EQ(B(F(maths::Ceil, x)), 0u) << x;
  // A subnormal counts as zero.
  EXPECT_EQ(F(maths::Floor, -0x1p-1070), 0.0);
  // The software addition truncates: just below one half stays below.
  EXPECT_EQ(F(maths::Round, 0.49999999999999994), 0.0);
}

TEST_F(Maths, RoundToDigits) {
  struct Case {
    double x;
    int32_t n;
    double value;
  };
  for (const Case& c : {Case{3.14159, 2, 3.14}, Case{1234.5, -2, 1200}, Case{1250, -2, 1300}, Case{2.5, 0, 3},
                        Case{-2.675, 1, -2.7}, Case{123.456, 25, 123.456}, Case{5e20, -25, 5e20}, Case{1.5e19, -19, 2e19},
                        Case{1.4e19, -30, 1e19}})
    EXPECT_EQ(D(maths::RoundToDigits(z, B(c.x), c.n)), c.value) << c.x << ", " << c.n;
  // 25 places behave as 19.
  EXPECT_EQ(maths::RoundToDigits(z, B(0.1234567), 25), maths::RoundToDigits(z, B(0.1234567), 19));
  EXPECT_EQ(Raised([&] { maths::RoundToDigits(z, B(1e300), 19); }), 2);
}

TEST_F(Maths, NearestLong) {
  struct Case {
    double x;
    int32_t value;
  };
  for (const Case& c : {Case{-0.5, -1}, Case{0.49, 0}, Case{0.5, 1}, Case{-0.49999, 0}, Case{0.99, 1}, Case{1.5, 2},
                        Case{-2.5, -3}, Case{2.4999, 2}, Case{2147483647.4, INT32_MAX}, Case{-2147483648.4, INT32_MIN},
                        Case{0x1p-1050, 0}, Case{1e-300, 0}, Case{123456789, 123456789}})
    EXPECT_EQ(maths::RoundToLong(z, B(c.x)), c.value) << c.x;
  for (double x : {2147483647.5, -2147483648.5, 1e10, -1e300})
    EXPECT_EQ(Raised([&] { maths::RoundToLong(z, B(x)); }), 2) << x;
}

TEST_F(Maths, ModuloAndQuotientOnDoubles) {
  struct Case {
    double a, b, mod, div;
  };
  for (const Case& c : {Case{7.5, 2, 1.5, 3}, Case{-7.5, 2, -1.5, -4}, Case{7, -2, 1, -4}, Case{-7, -2, -1, 3},
                        Case{6, 3, 0, 2}, Case{0, 5, 0, 0}, Case{-0.75, 0.5, -0.25, -2}, Case{5.5, 0.5, 0, 11}}) {
    EXPECT_EQ(D(maths::Modulo(z, B(c.a), B(c.b))), c.mod) << c.a << " MOD " << c.b;
    EXPECT_EQ(D(maths::Quotient(z, B(c.a), B(c.b))), c.div) << c.a << " DIV " << c.b;
  }
  EXPECT_EQ(Raised([&] { maths::Modulo(z, B(1), 0); }), 1);
  EXPECT_EQ(Raised([&] { maths::Quotient(z, B(1), 0); }), 1);
}

TEST_F(Maths, FactorialsAndCombinations) {
  EXPECT_EQ(D(maths::Factorial(z, 0)), 1.0);
  EXPECT_EQ(D(maths::Factorial(z, 1)), 1.0);
  EXPECT_EQ(D(maths::Factorial(z, 5)), 120.0);
  EXPECT_EQ(D(maths::Factorial(z, 20)), 2432902008176640000.0);
  EXPECT_EQ(D(maths::Factorial(z, 0x10005)), 120.0);  // taken as a 16-bit integer
  const double f170 = D(maths::Factorial(z, 170));
  EXPECT_NEAR(f170, static_cast<double>(tgammal(171)), 4 * Ulp(f170));
  EXPECT_EQ(Raised([&] { maths::Factorial(z, 171); }), 2);
  EXPECT_EQ(Raised([&] { maths::Factorial(z, -1); }), 2);
  EXPECT_EQ(Raised([&] { maths::Factorial(z, 0xFFFF); }), 2);  // -1 as 16 bits
  EXPECT_EQ(D(maths::Combinations(z, 5, 2)), 10.0);
  EXPECT_EQ(D(maths::Combinations(z, 5, 0)), 1.0);
  EXPECT_EQ(D(maths::Combinations(z, 52, 5)), 2598960.0);
  EXPECT_EQ(D(maths::Combinations(z, 60, 30)), 118264581564861424.0);
  EXPECT_EQ(D(maths::Combinations(z, 7, 7)), 1.0);
  EXPECT_EQ(D(maths::Permutations(z, 5, 2)), 20.0);
  EXPECT_EQ(D(maths::Permutations(z, 5, 0)), 1.0);
  EXPECT_EQ(D(maths::Permutations(z, 10, 10)), 3628800.0);
  EXPECT_EQ(Raised([&] { maths::Combinations(z, 2, 5); }), 3);
  EXPECT_EQ(Raised([&] { maths::Permutations(z, 2, 5); }), 3);
  EXPECT_EQ(Raised([&] { maths::Permutations(z, 100000, 100000); }), 2);
}

TEST_F(Maths, QuickSineAndCosine) {
  struct Case {
    double degrees, value;
  };
  for (const Case& c : {Case{30, 0.5}, Case{-30, -0.5}, Case{90, 1}, Case{270, -1}, Case{-90, -1}, Case{150, 0.5},
                        Case{390, 0.5}, Case{0, 0}, Case{180, 0}, Case{360, 0}, Case{210, -0.5}, Case{-330, 0.5},
                        Case{30.01, 0.5}})  // 30.01 degrees are 480.16 sixteenths: 480
    EXPECT_EQ(F(maths::QuickSine, c.degrees), c.value) << c.degrees;
  EXPECT_EQ(F(maths::QuickCosine, 90), 0.0);
  EXPECT_EQ(F(maths::QuickCosine, 0), 1.0);
  EXPECT_EQ(F(maths::QuickCosine, 60), 0.5);
  EXPECT_EQ(F(maths::QuickCosine, 240), -0.5);
  // One sixteenth of a degree: sin(1 degree) x 2^31 = 37478757.6, rounded to
  // 37478757, a sixteenth of it (truncated) is 2342422.
  EXPECT_EQ(F(maths::QuickSine, 0.0625), 2342422.0 / 0x1p31);
  // Interpolated values lie within the chord's distance of the sine of the
  // angle rounded to sixteenths of a degree.
  for (double a = -720; a <= 720; a += 7.3)
    EXPECT_NEAR(F(maths::QuickSine, a), std::sin(std::round(a * 16) / 16 * M_PI / 180), 4e-5) << a;
  EXPECT_EQ(Raised([&] { maths::QuickSine(z, B(1e10)); }), 2);
}

}  // namespace
