// The maths tokens at run time: expressions compiled by the line checker (and
// the optimiser's forms 130, 131, 102, 103 written as raw words) run by the
// engine, their results read from the variables; and the float workload run
// by the built zelbasic.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "interp/store/tokens.h"
#include "tests/interp/support/checked_run.h"
#include "tests/support/run_program.h"

namespace {

struct MathsRun : zeltest::CheckedRun {
  // A token as its handler word, then its operand words as they stand.
  void Raw(uint16_t token, std::initializer_list<uint16_t> operands = {}) {
    words.push_back(z.engine.HandlerWordOfToken(token));
    words.insert(words.end(), operands);
  }
  void PushDouble(double d) {
    const auto bits = std::bit_cast<uint64_t>(d);
    Raw(3, {static_cast<uint16_t>(bits), static_cast<uint16_t>(bits >> 16), static_cast<uint16_t>(bits >> 32),
            static_cast<uint16_t>(bits >> 48)});
  }
  void PushLong(int32_t n) {
    const auto u = static_cast<uint32_t>(n);
    Raw(4, {static_cast<uint16_t>(u), static_cast<uint16_t>(u >> 16)});
  }
  // r# = expr, run; the value of r#.
  double Eval(const std::string& expr, int expectedError = 0) {
    words.clear();
    Line("r#=" + expr);
    EXPECT_EQ(Run(), expectedError) << expr;
    return v.Double("r#");
  }
};

TEST_F(MathsRun, FunctionsAsTheCheckerCompilesThem) {
  Line("r#=0");  // the variable exists before the first lookup
  struct Case {
    const char* expr;
    double value;
  };
  const Case cases[] = {
      {"SQR(16)", 4},          {"SQR(2.25)", 1.5},       {"COS(0)", 1},            {"TAN(0)", 0},
      {"EXP(0)", 1},           {"LOG(1)", 0},            {"LOG10(100)", 2},        {"LOG2(8)", 3},
      {"ABS(-2.5)", 2.5},      {"ABS(3)", 3},            {"SGN(-7.5)", -1},        {"SGN(0)", 0},
      {"SGN(1E-300)", 1},      {"MIN(3, 1.5)", 1.5},     {"MAX(3, 1.5)", 3},       {"MIN(4, -2, 9, 1)", -2},
      {"MAX(4, -2, 9, 1)", 9}, {"CEIL(2.1)", 3},         {"INT(-0.5)", -1},        {"FLOOR(-2.5)", -3},
      {"FIX(-2.7)", -2},       {"TRUNC(2.7)", 2},        {"FRAC(-2.5)", -0.5},     {"ROUND(2.5)", 3},
      {"ROUND(-2.5)", -3},     {"ROUND(3.14159, 2)", 3.14}, {"ROUND(1234.5, -2)", 1200}, {"CINT(-0.5)", -1},
      {"CINT(0.49)", 0},       {"7.5 MOD 2", 1.5},       {"-7.5 MOD 2", -1.5},     {"7 DIV 2", 3},
      {"-7 DIV 2", -4},        {"(-2) ^ 3", -8},         {"2 ^ 10", 1024},         {"0 ^ 0", 1},
      {"4 ^ 0.5", 2},          {"FACT(5)", 120},         {"COMBIN(5, 2)", 10},     {"PERMUT(5, 2)", 20},
      {"VARIAT(5, 2)", 20},    {"SINQ(30)", 0.5},        {"SINQ(-30)", -0.5},      {"COSQ(90)", 0},
      {"DEG(1)", 57.295779513082321}, {"RAD(1)", 0.017453292519943295}, {"ATN(0)", 0}, {"ASIN(0)", 0},
      {"SINH(0)", 0},          {"COSH(0)", 1},           {"TANH(0)", 0},           {"ARSINH(0)", 0},
      {"ARCOSH(1)", 0},        {"ARTANH(0)", 0},         {"-SQR(4)", -2},          {"2 * SIN(0)", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expr), c.value) << c.expr;
  EXPECT_EQ(std::bit_cast<uint64_t>(Eval("PI")), 0x400921FB54442D18u);
  EXPECT_NEAR(Eval("ATN(1) * 4"), M_PI, 1e-15);
  EXPECT_NEAR(Eval("SIN(1)"), std::sin(1.0), 2.3e-16);
  EXPECT_NEAR(Eval("ACOS(-1)"), M_PI, 1e-15);
  EXPECT_NEAR(Eval("2 ^ 0.5"), std::sqrt(2.0), 4.5e-16);  // through LOG and EXP
}

TEST_F(MathsRun, ErrorsReachTheTrap) {
  Line("r#=0");
  struct Case {
    const char* expr;
    int error;
  };
  for (const Case& c : {Case{"SQR(-1)", 4}, Case{"ASIN(1.0000001)", 3}, Case{"ARCOSH(0.5)", 3}, Case{"LOG(0)", 3},
                        Case{"LOG(-1)", 3}, Case{"EXP(710)", 2}, Case{"(-2) ^ 0.5", 3}, Case{"0 ^ -1", 3},
                        Case{"FACT(171)", 2}, Case{"COMBIN(2, 5)", 3}, Case{"1 MOD 0", 1}, Case{"1 DIV 0", 1},
                        Case{"CINT(3E9)", 2}, Case{"10 ^ 400", 2}})
    Eval(c.expr, c.error);
}

// The optimiser's forms: 130 (a double to a 32-bit power), 131 (square),
// 11 (SQR for ^ 0.5), 102/103 (times and divided by 2).
TEST_F(MathsRun, OptimisedPowerAndHalvingForms) {
  Line("r#=0");
  const std::vector<uint16_t> store(words.end() - 3, words.end());  // the store of r#
  struct Case {
    double x;
    uint16_t token;
    int32_t n;  // the integer exponent of 130
    double value;
    int error;
  };
  const Case cases[] = {
      {-2, 130, 3, -8, 0},      {2, 130, -2, 0.25, 0},    {5, 130, 0, 1, 0},        {0, 130, -1, 0, 3},
      {2, 130, 20000, 0, 2},    {-1.5, 131, 0, 2.25, 0},  {1e200, 131, 0, 0, 2},    {9, 11, 0, 3, 0},
      {1.5, 102, 0, 3, 0},      {-1.5, 103, 0, -0.75, 0}, {0, 102, 0, 0, 0},        {0, 103, 0, 0, 0},
      {1.7e308, 102, 0, 0, 2},  {0x1p-1022, 103, 0, 0, 0}, {0x1p-1021, 103, 0, 0x1p-1022, 0},
  };
  for (const Case& c : cases) {
    words.clear();
    PushDouble(c.x);
    if (c.token == 130) PushLong(c.n);
    Raw(c.token);
    words.insert(words.end(), store.begin(), store.end());
    ASSERT_EQ(Run(), c.error) << c.x << " token " << c.token;
    if (c.error == 0) {
      EXPECT_EQ(v.Double("r#"), c.value) << c.x << " token " << c.token;
    }
  }
}

// The benchmark workload runs as a whole program; its sum matches the peers'
// 2241.6042066586 to the ten digits that the software operators' truncation
// (500,000 additions, each cut toward zero) leaves alone.
TEST(MathsProgram, FloatWorkload) {
  const std::string dir = zeltest::MakeTempDir();
  {
    std::ifstream in(std::string(ZEL_SOURCE_DIR) + "/bench/workloads/float.lst", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::ofstream out(dir + "/FLOAT.LST", std::ios::binary);
    out << in.rdbuf();
  }
  zeltest::RunOptions opt;
  opt.driveC = dir;
  opt.timeoutSeconds = 120;
  zeltest::RunResult r = zeltest::RunHeadless("zelbasic", "+float.lst", opt);
  EXPECT_EQ(r.status, 0) << r.err;
  std::ifstream res(dir + "/RES.TXT");
  double sum = 0;
  res >> sum;
  EXPECT_NEAR(sum, 2241.6042066586, 2241.6 * 1e-10);
}

}  // namespace
