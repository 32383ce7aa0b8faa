// The line optimiser: source lines and the code they end as, the rules on
// hand-built code, the constant helpers, the consumer search and the fixed
// point; and that every form it writes has a handler.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "interp/store/names.h"
#include "interp/store/structure_pass.h"
#include "tests/interp/optimiser/optimiser_fixture.h"

namespace optimisertest {
namespace {

using zel::store::LineOptimiser;

struct Golden {
  const char* line;
  const char* code;  // optimised, in the notation of checkertest::ExpandCode
};

// Categories: 0 #, 1 %, 2 !, 3 &, 4 |, 5 $.
const Golden kLines[] = {
    // the benchmark's line: integer arithmetic in place
    {"a% = a% + i% * 2", "89 i@1 0 100 39 a@1 0"},
    {"a% = a% + 1", "37 a@1 0"},
    {"a% = a% - 1", "38 a@1 0"},
    {"a% = a% + b%", "89 b@1 0 39 a@1 0"},
    {"a% = a% - b%", "89 b@1 0 40 a@1 0"},
    {"a% = b% - a%", "89 b@1 0 89 a@1 0 66 36 a@1 0"},  // a% is the right operand: no in-place form
    {"a% = a% * b%", "89 b@1 0 41 a@1 0"},
    {"a% = a% AND b%", "89 b@1 0 43 a@1 0"},
    {"a% = b%", "214 b@1 0 a@1 0"},
    {"a% = 7 * 8", "219 56 0 a@1 0"},
    {"a% = 0", "166 a@1 0"},
    {"a% = -3", "219 65533 65535 a@1 0"},
    {"a% = b% * 8", "89 b@1 0 77 3 36 a@1 0"},
    {"a% = b% * 65541", "89 b@1 0 98 5 1 36 a@1 0"},
    {"a% = b% * 100", "89 b@1 0 568 100 36 a@1 0"},
    {"a% = b% \\ 4", "89 b@1 0 569 4 36 a@1 0"},
    {"a% = b% - 1", "89 b@1 0 79 36 a@1 0"},
    {"a% = 10 - b%", "16 10 89 b@1 0 66 36 a@1 0"},
    {"a% = b% + 40000", "89 b@1 0 96 40000 0 36 a@1 0"},
    {"a& = a& + 1", "178 a@3 0"},
    {"a& = 5", "220 5 a@3 0"},
    {"b| = b| - 1", "202 b@4 0"},
    {"b| = 0", "169 b@4 0"},
    {"f! = 1", "171 f@2 0"},
    {"f! = 0", "170 f@2 0"},
    // doubles
    {"x = 5", "218 0 0 0 16404 x@0 0"},
    {"x = 0", "167 x@0 0"},
    {"x = y", "213 y@0 0 x@0 0"},
    {"x = x + 1", "172 x@0 0"},
    {"x = x - 1", "173 x@0 0"},
    {"x = x + y", "158 y@0 0 174 x@0 0"},
    {"x = x * x", "158 x@0 0 176 x@0 0"},
    {"x = y * 2", "158 y@0 0 102 159 x@0 0"},
    {"x = 2 * y", "158 y@0 0 102 159 x@0 0"},
    {"x = y / 2", "158 y@0 0 103 159 x@0 0"},
    {"x = y + 1", "158 y@0 0 90 159 x@0 0"},
    {"x = y - 1", "158 y@0 0 91 159 x@0 0"},
    {"x = y + 0", "213 y@0 0 x@0 0"},
    {"x = y * 1", "213 y@0 0 x@0 0"},
    {"x = y * 3 * 4", "158 y@0 0 19 0 0 0 16424 159 x@0 0"},
    {"x = y + 2 + 3", "158 y@0 0 17 0 0 0 16404 159 x@0 0"},
    {"x = y - 2 - 3", "158 y@0 0 17 0 0 0 49172 159 x@0 0"},
    {"x = 1 / 3", "475 16368 20 0 0 0 16392 159 x@0 0"},
    {"x = 3 / 1.5", "218 0 0 0 16384 x@0 0"},
    {"x = --y", "213 y@0 0 x@0 0"},
    {"x = -5", "218 0 0 0 49172 x@0 0"},
    {"x = 2 < 3", "605 2 159 x@0 0"},
    // compares and tests
    {"IF a% <> 0 THEN", "89 a@1 0 235 0"},
    {"IF a% = 0 THEN", "89 a@1 0 138 235 0"},
    {"IF a% < b% THEN", "89 a@1 0 89 b@1 0 136 235 0"},
    {"IF a% > 5 THEN", "89 a@1 0 239 5 0 235 0"},
    {"IF x < 2 THEN", "158 x@0 0 73 0 0 0 16384 235 0"},
    {"IF x = 0 THEN", "158 x@0 0 104 235 0"},
    {"IF 2 < x THEN", "158 x@0 0 71 0 0 0 16384 235 0"},
    {"WHILE a% < 10", "228 89 a@1 0 241 10 0 229 0"},
    // strings and print
    {"PRINT CHR$(65)", "557 327 1 65 255"},
    {"PRINT \"hi\"", "557 327 2 26984 255"},
    {"s$ = \"a\" + \"b\"", "s:ab 424 s@5 0"},
    {"s$ = \"a\" + \"b\" + \"c\"", "s:abc 424 s@5 0"},
    {"a% = LEN(\"abc\")", "219 3 0 a@1 0"},
    {"PRINT a% + b%", "557 89 a@1 0 2 89 b@1 0 2 7 252 255"},
    {"PRINT a%", "557 89 a@1 0 253 255"},
    {"PRINT 1", "557 475 16368 252 255"},
};

TEST_F(OptimiserTest, SourceLinesEndAsTheirOptimisedCode) {
  for (const Golden& g : kLines) {
    std::vector<uint16_t> got = Optimised(g.line);
    EXPECT_EQ(Show(got), Show(checkertest::ExpandCode(g.code, Names()))) << g.line;
  }
}

// The optimiser on a hand-built buffer (every token counted as built).
std::vector<uint16_t> RunCode(std::vector<uint16_t> code) {
  code.push_back(0);
  code.resize(code.size() + 4, 0xEEEE);  // scratch after the end word
  LineOptimiser o(code);
  o.OptimiseTokenCode();
  code.resize(o.End());
  return code;
}
// The four words of a double without its token.
std::vector<uint16_t> Words(double v) {
  std::vector<uint16_t> d = D(v);
  return {d.begin() + 1, d.end()};
}
std::vector<uint16_t> Cat(std::initializer_list<std::vector<uint16_t>> parts) {
  std::vector<uint16_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(OptimiserRules, PowersOfConstantExponents) {
  const std::vector<uint16_t> x = {158, 0, 0};
  EXPECT_EQ(RunCode(Cat({x, D(2.0), {47}})), Cat({x, {131}}));
  EXPECT_EQ(RunCode(Cat({x, D(0.5), {47}})), Cat({x, {11}}));
  EXPECT_EQ(RunCode(Cat({x, D(1.0), {47}})), x);
  EXPECT_EQ(RunCode(Cat({x, D(3.0), {47}})), Cat({x, {604, 130}}));
  EXPECT_EQ(RunCode(Cat({x, D(2.5), {47}})), Cat({x, {475, 0x4004, 47}}));
  // An integer base: the power with an integer exponent.
  EXPECT_EQ(RunCode(Cat({{89, 0, 0, 2, 47}})), (std::vector<uint16_t>{89, 0, 0, 130}));
}

TEST(OptimiserRules, PowersStayWhenThePowerDoesNotRun) {
  std::vector<uint16_t> code = Cat({{158, 0, 0}, D(2.0), {47, 0}});
  LineOptimiser o(code, [](uint16_t t) { return t != 47; });
  o.OptimiseTokenCode();
  code.resize(o.End());
  EXPECT_EQ(code, Cat({{158, 0, 0, 475, 0x4000, 47}}));
}

TEST(OptimiserRules, IncrementInPlaceAndAddOfAnotherVariable) {
  // 89 v, 4 1, 65, 36 v -> 37 v; with 89 w in place of the constant: 89 w 39 v.
  EXPECT_EQ(RunCode(Cat({{89, 4, 0}, L(1), {65, 36, 4, 0}})), (std::vector<uint16_t>{37, 4, 0}));
  EXPECT_EQ(RunCode({89, 4, 0, 89, 8, 0, 65, 36, 4, 0}), (std::vector<uint16_t>{89, 8, 0, 39, 4, 0}));
}

TEST(OptimiserRules, IntegerConstantsFoldAndShrink) {
  EXPECT_EQ(RunCode(Cat({L(7), L(8), {67}})), (std::vector<uint16_t>{16, 56}));
  EXPECT_EQ(RunCode(L(3)), (std::vector<uint16_t>{604}));
  EXPECT_EQ(RunCode(Cat({L(0), {36, 4, 0}})), (std::vector<uint16_t>{166, 4, 0}));
  // The short pushes of -4..8 and 16 k up to 32767; above, 4 n stays.
  const std::pair<int32_t, std::vector<uint16_t>> kPushes[] = {
      {-4, {883}}, {-3, {882}}, {-2, {881}}, {-1, {605}}, {0, {601}}, {1, {602}}, {2, {603}}, {4, {876}},
      {8, {880}}, {9, {16, 9}}, {32767, {16, 32767}}, {32768, L(32768)}, {-5, L(-5)},
  };
  for (const auto& [n, want] : kPushes) EXPECT_EQ(RunCode(L(n)), want) << n;
}

TEST(OptimiserRules, FoldsOfTwoIntegerConstants) {
  struct Case {
    uint16_t op;
    int32_t n, m, want;
  };
  const Case kCases[] = {
      {9, 12, 10, 8},         {10, 12, 3, 15},       {88, 12, 10, 6},         {65, 0x7FFFFFFF, 1, INT32_MIN},
      {66, 5, 7, -2},         {12, 1, 4, 16},        {12, 1, 33, 2},          {13, -1, 28, 15},
      {113, 0x40000001, 2, 5}, {114, 1, 1, INT32_MIN}, {119, 0x4000, 1, -32768}, {118, 0x18000, 0, -32768},
      {120, 0x8001, 1, 3},    {123, 0x1F0, 4, 15},   {124, 0x81, 1, 3},        {126, 0, 33, 2},
      {127, 7, 1, 5},         {128, 5, 0, 4},        {129, 4, 2, -1},          {129, 4, 1, 0},
      // Folds give what the engine computes: 32-bit shift counts modulo 32,
      // SHR& shifts only the low 16 bits.
      {13, 256, 36, 16},      {118, 0x18000, 1, 0x4000},
  };
  for (const Case& c : kCases) {
    const std::vector<uint16_t> want =
        c.want == 0 ? std::vector<uint16_t>{166, 4, 0} : Cat({{219, L(c.want)[1], L(c.want)[2], 4, 0}});
    EXPECT_EQ(RunCode(Cat({L(c.n), L(c.m), {c.op}, {36, 4, 0}})), want)
        << c.op << " " << c.n << " " << c.m;
  }
}

TEST(OptimiserRules, IntegerOperationsWithConstants) {
  const std::vector<uint16_t> v = {89, 4, 0};
  EXPECT_EQ(RunCode(Cat({v, L(8), {67}})), Cat({v, {77, 3}}));
  EXPECT_EQ(RunCode(Cat({v, L(65541), {67}})), Cat({v, {98, 5, 1}}));
  EXPECT_EQ(RunCode(Cat({v, L(2), {67}})), Cat({v, {100}}));
  EXPECT_EQ(RunCode(Cat({v, L(2), {68}})), Cat({v, {101}}));
  EXPECT_EQ(RunCode(Cat({v, L(1), {68}})), v);
  EXPECT_EQ(RunCode(Cat({v, L(5), {65}, L(-5), {65}})), v);
  EXPECT_EQ(RunCode(Cat({v, L(5), {66}, L(2), {66}})), Cat({v, {96, 65529, 65535}}));  // -7: no short form
  EXPECT_EQ(RunCode(Cat({v, L(-1), {9}})), v);
  EXPECT_EQ(RunCode(Cat({v, L(0), {10}})), v);
  EXPECT_EQ(RunCode(Cat({v, L(1), {12}})), Cat({v, {100}}));
  EXPECT_EQ(RunCode(Cat({v, L(0), {13}})), v);
  EXPECT_EQ(RunCode(Cat({v, L(0), {136}})), Cat({v, {142}}));
  EXPECT_EQ(RunCode(Cat({v, {79, 80}})), v);
  EXPECT_EQ(RunCode(Cat({v, {115, 117}})), Cat({v, {117}}));
  EXPECT_EQ(RunCode(Cat({v, {117, 116}})), Cat({v, {117}}));
  // Division toward zero, wrap-around of the sum.
  EXPECT_EQ(RunCode(Cat({L(-7), L(2), {68}})), Cat({L(-7), {101}}));  // 68 is not folded, 99 2 becomes 101
  EXPECT_EQ(RunCode(Cat({L(INT32_MIN), {99, 0xFFFF, 0xFFFF}})), L(INT32_MIN));
}

TEST(OptimiserRules, IntegerDivisionByZeroIsNotFolded) {
  EXPECT_EQ(RunCode(Cat({L(7), L(0), {68}})), Cat({{879, 99, 0, 0}}));
}

TEST(OptimiserRules, CompareWithZeroBeforeATest) {
  const std::vector<uint16_t> v = {89, 4, 0};
  EXPECT_EQ(RunCode(Cat({v, {139, 235, 9}})), Cat({v, {235, 9}}));
  EXPECT_EQ(RunCode(Cat({v, {138, 235, 9}})), Cat({v, {138, 235, 9}}));
  EXPECT_EQ(RunCode(Cat({v, v, {132, 139}})), Cat({v, {657, 132}}));
}

TEST(OptimiserRules, StringLiteralsAndTheirFunctions) {
  // 4 65, CHR$, print a string item -> 327 "A".
  EXPECT_EQ(RunCode(Cat({L(65), {406, 405}})), (std::vector<uint16_t>{327, 1, 65}));
  EXPECT_EQ(RunCode({404, 1, 'a', 404, 1, 'b', 435}), (std::vector<uint16_t>{404, 2, 0x6261}));
  // literal, 435, literal, 435 -> one literal, one 435 less
  EXPECT_EQ(RunCode({425, 0, 0, 404, 1, 'a', 435, 404, 2, 0x6362, 435}),
            (std::vector<uint16_t>{425, 0, 0, 404, 3, 0x6261, 'c', 435}));
  EXPECT_EQ(RunCode({404, 3, 0x6261, 'c', 438}), (std::vector<uint16_t>{604}));
  EXPECT_EQ(RunCode({404, 0, 441}), (std::vector<uint16_t>{601}));
  EXPECT_EQ(RunCode({404, 2, 0x0201, 442}), (std::vector<uint16_t>{16, 0x0201}));
  EXPECT_EQ(RunCode({404, 1, 1, 442}), (std::vector<uint16_t>{601}));
  EXPECT_EQ(RunCode({404, 4, 0x0201, 0x0403, 443}), Cat({L(0x04030201)}));
  EXPECT_EQ(RunCode({404, 1, 'x', 606}), (std::vector<uint16_t>{16, 'x', 473}));
  EXPECT_EQ(RunCode(Cat({L(0x4142), {408}})), (std::vector<uint16_t>{404, 2, 0x4142}));
  EXPECT_EQ(RunCode(Cat({L(0x41424344), {410}})), (std::vector<uint16_t>{404, 4, 0x4344, 0x4142}));
  EXPECT_EQ(RunCode({89, 4, 0, 406, 405}), (std::vector<uint16_t>{89, 4, 0, 407}));
}

TEST(OptimiserRules, DoubleConstantsFoldWithinTheirExponentLimits) {
  const std::vector<uint16_t> x = {158, 0, 0};
  // 1.0 / 3.0 is not folded (the divisor's exponent is above the dividend's);
  // 3.0 / 1.5 is.
  EXPECT_EQ(RunCode(Cat({D(1.0), D(3.0), {6}})), Cat({{475, 0x3FF0, 20}, {0, 0, 0, 0x4008}}));
  EXPECT_EQ(RunCode(Cat({D(3.0), D(1.5), {6}})), (std::vector<uint16_t>{475, 0x4000}));
  EXPECT_EQ(RunCode(Cat({D(2.0), D(3.0), {7}})), (std::vector<uint16_t>{475, 0x4014}));
  EXPECT_EQ(RunCode(Cat({D(2.0), D(3.0), {8}})), (std::vector<uint16_t>{475, 0xBFF0}));
  EXPECT_EQ(RunCode(Cat({D(1e300), D(1e300), {5}})), Cat({D(1e300), {19}, Words(1e300)}));
  EXPECT_EQ(RunCode(Cat({D(2.0), {50, 51}})), (std::vector<uint16_t>{475, 0x4000}));
  EXPECT_EQ(RunCode(Cat({D(2.0), D(3.0), {33}})), (std::vector<uint16_t>{605}));
  EXPECT_EQ(RunCode(Cat({D(2.0), D(3.0), {31}})), (std::vector<uint16_t>{601}));
  EXPECT_EQ(RunCode(Cat({D(2.0), {49}})), (std::vector<uint16_t>{605}));
  EXPECT_EQ(RunCode(Cat({D(0.0), {104}})), (std::vector<uint16_t>{605}));
  EXPECT_EQ(RunCode(Cat({D(2.9), {1}})), (std::vector<uint16_t>{603}));
  EXPECT_EQ(RunCode(Cat({D(-2.9), {1}})), (std::vector<uint16_t>{881}));
  EXPECT_EQ(RunCode(Cat({D(3e9), {1}})), Cat({D(3e9), {1}}));
}

TEST(OptimiserRules, ConvertedIntegerOperationsBecomeIntegerOnes) {
  const std::vector<uint16_t> a = {89, 4, 0, 2}, b = {89, 8, 0, 2};
  EXPECT_EQ(RunCode(Cat({a, b, {5, 1}})), (std::vector<uint16_t>{89, 4, 0, 89, 8, 0, 67}));
  EXPECT_EQ(RunCode(Cat({a, b, {6, 1}})), (std::vector<uint16_t>{89, 4, 0, 89, 8, 0, 68}));
  EXPECT_EQ(RunCode(Cat({a, b, {30}})), (std::vector<uint16_t>{89, 4, 0, 89, 8, 0, 135}));
  EXPECT_EQ(RunCode(Cat({a, b, {33}})), (std::vector<uint16_t>{89, 4, 0, 89, 8, 0, 136}));
  // Only the right operand converted: stays double.
  EXPECT_EQ(RunCode(Cat({{158, 0, 0}, b, {7, 1}})), Cat({{158, 0, 0}, b, {7, 1}}));
  EXPECT_EQ(RunCode(Cat({a, {50, 1}})), (std::vector<uint16_t>{89, 4, 0, 145}));
  EXPECT_EQ(RunCode(Cat({a, {51, 1}})), (std::vector<uint16_t>{89, 4, 0, 144}));
  EXPECT_EQ(RunCode(Cat({a, {90, 1}})), (std::vector<uint16_t>{89, 4, 0, 80}));
  EXPECT_EQ(RunCode(Cat({a, {91, 1}})), (std::vector<uint16_t>{89, 4, 0, 79}));
  EXPECT_EQ(RunCode(Cat({a, {102, 1}})), (std::vector<uint16_t>{89, 4, 0, 100}));
  // A value that stays a double keeps the double operation: the integer one
  // would wrap at the ends of the long range.
  for (uint16_t op : {51, 90, 91, 102}) EXPECT_EQ(RunCode(Cat({a, {op}})), Cat({a, {op}})) << op;
  EXPECT_EQ(RunCode(Cat({a, {102, 102}})), Cat({a, {102, 102}}));
  EXPECT_EQ(RunCode(Cat({a, {90, 105}})), Cat({a, {90, 105}}));  // > 0 of i% + 1
  EXPECT_EQ(RunCode(Cat({a, {102, 252}})), Cat({a, {102, 252}}));  // PRINT i% * 2
  EXPECT_EQ(RunCode(Cat({a, {102, 102, 1}})), (std::vector<uint16_t>{89, 4, 0, 100, 100}));
  EXPECT_EQ(RunCode(Cat({b, a, {102, 7, 1}})), (std::vector<uint16_t>{89, 8, 0, 89, 4, 0, 100, 65}));
  // Rewrites that would change a result stay out: a double plus 1.0 then
  // truncated (x = -0.5 gives 0, not 1), an integer plus 2.5 truncated
  // (-5 + 2.5 gives -2, not -3).
  EXPECT_EQ(RunCode(Cat({{158, 0, 0}, {90, 1}})), Cat({{158, 0, 0}, {90, 1}}));
  EXPECT_EQ(RunCode(Cat({a, {17}, Words(2.5), {1}})), Cat({a, {17}, Words(2.5), {1}}));
  EXPECT_EQ(RunCode(Cat({a, {69}, Words(5.0)})), (std::vector<uint16_t>{89, 4, 0, 243, 5, 0}));
  EXPECT_EQ(RunCode(Cat({a, {69}, Words(5.5)})), Cat({a, {69}, Words(5.5)}));
  // c - integer: 4 n stays in front, the conversion becomes 66.
  EXPECT_EQ(RunCode(Cat({D(10.0), b, {8, 1}})), (std::vector<uint16_t>{16, 10, 89, 8, 0, 66}));
}

TEST(OptimiserRules, ReachesAFixedPoint) {
  // Each rewrite enables the next: 2 1 goes, then 4 7 4 8 67 folds, the
  // store takes the constant, the first sweep after that changes nothing.
  std::vector<uint16_t> code = Cat({D(7.0), {1, 2, 1}, D(8.0), {1, 2, 1, 67, 36, 4, 0, 0}});
  LineOptimiser o(code);
  o.OptimiseTokenCode();
  code.resize(o.End());
  EXPECT_EQ(code, (std::vector<uint16_t>{219, 56, 0, 4, 0}));
  // Running it again changes nothing.
  code.push_back(0);
  LineOptimiser again(code);
  again.OptimiseTokenCode();
  EXPECT_FALSE(again.Changed());
  EXPECT_EQ(again.End(), code.size() - 1);
}

TEST(OptimiserParts, DeleteTokenWordsMovesTheRestDown) {
  std::vector<uint16_t> code = {601, 602, 603, 0, 99};
  LineOptimiser o(code);
  EXPECT_EQ(o.End(), 3u);
  o.DeleteTokenWords(1, 1);
  EXPECT_TRUE(o.Changed());
  EXPECT_EQ(o.End(), 2u);
  EXPECT_EQ(code[0], 601);
  EXPECT_EQ(code[1], 603);
  EXPECT_EQ(code[2], 0);
}

TEST(OptimiserParts, FindValueConsumer) {
  // a b c * + : the consumer of a is +, of b the *.
  std::vector<uint16_t> code = {158, 0, 0, 158, 1, 0, 158, 2, 0, 5, 7, 159, 3, 0, 0};
  LineOptimiser o(code);
  auto c = o.FindValueConsumer(0);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->at, 10u);
  EXPECT_EQ(c->before, 9u);
  EXPECT_EQ(c->above, 1u);
  c = o.FindValueConsumer(3);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->at, 9u);
  EXPECT_EQ(c->above, 1u);
  c = o.FindValueConsumer(6);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->at, 9u);
  EXPECT_EQ(c->above, 0u);
  // The sum goes to the store.
  c = o.FindValueConsumer(10);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->at, 11u);
  // A function call with 2 arguments (968 f k) takes both; a header stops.
  std::vector<uint16_t> call = {601, 602, 968, 0, 2, 159, 0, 0, 0};
  LineOptimiser oc(call);
  EXPECT_EQ(oc.FindValueConsumer(0)->at, 2u);
  std::vector<uint16_t> stop = {601, 914, 0, 0, 0, 0, 0};
  LineOptimiser os(stop);
  EXPECT_FALSE(os.FindValueConsumer(0));
  EXPECT_EQ(zel::store::StackEffect(570), zel::store::kEffectCount);
  EXPECT_EQ(zel::store::StackEffect(968), zel::store::kEffectCountMinusOne);
  EXPECT_EQ(zel::store::StackEffect(433), zel::store::kEffectCountPlusOne);
}

TEST(OptimiserParts, ConstantHelpers) {
  auto bits = [](double d) { return std::bit_cast<uint64_t>(d); };
  EXPECT_EQ(zel::store::ConstantToLong(bits(-2.5)), -2);
  EXPECT_EQ(zel::store::ConstantToLong(bits(2147483647.0)), 2147483647);
  EXPECT_FALSE(zel::store::ConstantToLong(bits(2147483648.0)));
  EXPECT_FALSE(zel::store::ConstantToLong(bits(-2147483648.0)));  // magnitude 2^31: not below
  EXPECT_EQ(zel::store::ConstantIsIntegral(bits(-7.0)), -7);
  EXPECT_FALSE(zel::store::ConstantIsIntegral(bits(7.5)));
  uint64_t c = bits(1.0);
  EXPECT_FALSE(zel::store::FoldConstantDivide(c, bits(3.0)));
  EXPECT_TRUE(zel::store::FoldConstantDivide(c = bits(3.0), bits(1.5)));
  EXPECT_EQ(c, bits(2.0));
  EXPECT_FALSE(zel::store::FoldConstantDivide(c = bits(3.0), 0));
  EXPECT_FALSE(zel::store::FoldConstantMultiply(c = bits(1e300), bits(1e300)));
  EXPECT_FALSE(zel::store::FoldConstantMultiply(c = bits(1e-300), bits(1e-300)));
  EXPECT_TRUE(zel::store::FoldConstantMultiply(c = bits(1.5), bits(4.0)));
  EXPECT_EQ(c, bits(6.0));
  EXPECT_FALSE(zel::store::FoldConstantAdd(c = bits(1.7e308), bits(1.0)));
  EXPECT_TRUE(zel::store::FoldConstantAdd(c = bits(1.5), bits(-4.0)));
  EXPECT_EQ(c, bits(-2.5));
  EXPECT_EQ(zel::store::CompareConstants(bits(1.0), bits(2.0)), -1);
  EXPECT_EQ(zel::store::CompareConstants(bits(-1.0), bits(-2.0)), 1);
  EXPECT_EQ(zel::store::CompareConstants(bits(0.0), bits(-0.0)), 0);
}

// Every token the optimiser writes runs in the engine. The forms it writes
// only when the engine says they run (130, 131, 11, 473, 441-443 from a
// string SELECT, the direct print forms) are left out.
TEST_F(OptimiserTest, EveryFormItWritesHasAHandler) {
  const uint16_t kForms[] = {
      // constants and conversions
      1, 2, 3, 4, 16, 475, 601, 602, 603, 604, 605, 876, 877, 878, 879, 880, 881, 882, 883,
      // doubles
      5, 7, 17, 19, 20, 90, 91, 102, 103, 30, 31, 32, 33, 34, 35, 69, 70, 71, 72, 73, 74, 104, 49, 105, 106,
      107, 108,
      // integers
      65, 66, 67, 68, 75, 76, 77, 78, 79, 80, 96, 97, 98, 99, 100, 101, 132, 133, 134, 135, 136, 137, 138, 139,
      140, 141, 142, 143, 144, 145, 147, 239, 240, 241, 242, 243, 244, 566, 567, 568, 569,
      // variables
      37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 227, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175, 176, 177, 178,
      179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197, 201, 202,
      213, 214, 215, 216, 217, 218, 219, 220, 221, 657, 658,
      // strings and print
      404, 327, 253,
  };
  for (uint16_t t : kForms) EXPECT_TRUE(zel::engine::TokenRuns(z.engine, t)) << t;
  // The local twins of the variable forms run too.
  for (uint16_t t : kForms) {
    const int16_t twin = zel::store::LocalTwin(t);
    if (twin > 0) {
      EXPECT_TRUE(zel::engine::TokenRuns(z.engine, static_cast<uint16_t>(twin))) << t << " twin " << twin;
    }
  }
  for (uint16_t t : {37, 39, 166, 172, 178, 201, 213, 214, 218, 219, 220, 221, 227}) EXPECT_GT(zel::store::LocalTwin(t), 0) << t;
}

}  // namespace
}  // namespace optimisertest
