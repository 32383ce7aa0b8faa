// DIM, ERASE, OPTION BASE, ARRAYFILL, INSERT, DELETE and array elements as
// the line checker writes them: normalized text and token code.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "tests/interp/support/checker_fixture.h"

namespace {

using checkertest::CheckerTest;
using Code = std::vector<uint16_t>;

// A numeric literal as the checker emits it: token 3 and the double's words,
// low word first.
Code Lit(double v) {
  const auto b = std::bit_cast<uint64_t>(v);
  return {3, static_cast<uint16_t>(b), static_cast<uint16_t>(b >> 16), static_cast<uint16_t>(b >> 32),
          static_cast<uint16_t>(b >> 48)};
}
// An integer index or argument: the literal and token 1.
Code Int(double v) {
  Code c = Lit(v);
  c.push_back(1);
  return c;
}
Code Cat(std::initializer_list<Code> parts) {
  Code c;
  for (const Code& p : parts) c.insert(c.end(), p.begin(), p.end());
  return c;
}

// Codes name arrays as the name pass numbers them: array n is at 16 * n.
using checkertest::RunCodeCases;

TEST_F(CheckerTest, DimOneAndSeveralBounds) {
  RunCodeCases(*this, {
      {"DIM a(10), b$(3, 4)", "DIM a(10), b$(3, 4)", Cat({Int(10), {358, 0}, Int(3), Int(4), {434, 0, 2}})},
      {"DIM f(100000)", "DIM f(100000)", Cat({Int(100000), {358, 0}})},
      {"DIM a%(1),b!(2),c&(3),d|(4)", "DIM a%(1),b!(2),c&(3),d|(4)",
       Cat({Int(1), {362, 0}, Int(2), {366, 0}, Int(3), {370, 0}, Int(4), {374, 0}})},
      {"DIM x%(1,2,3,4,5,6)", "DIM x%(1,2,3,4,5,6)",
       Cat({Int(1), Int(2), Int(3), Int(4), Int(5), Int(6), {388, 0, 6}})},
      {"DIM p(1), q(2)", "DIM p(1), q(2)", Cat({Int(1), {358, 0}, Int(2), {358, 16}})},
  });
}

TEST_F(CheckerTest, DimRefuses) {
  for (const char* line : {"DIM", "DIM a", "DIM a(1,2,3,4,5,6,7)", "DIM a(1) b(2)", "DIM 3"}) {
    Reset();
    EXPECT_FALSE(Check(line).ok) << line;
  }
}

TEST_F(CheckerTest, EraseNeedsParentheses) {
  RunCodeCases(*this, {
      {"ERASE a(), s$()", "ERASE a(), s$()", {359, 0, 431, 0}},
      {"ERASE b!(),w&(),y|(),i%()", "ERASE b!(),w&(),y|(),i%()", {367, 0, 371, 0, 375, 0, 363, 0}},
  });
  for (const char* line : {"ERASE a", "ERASE a(1)", "ERASE"}) {
    Reset();
    EXPECT_FALSE(Check(line).ok) << line;
  }
}

TEST_F(CheckerTest, OptionBase) {
  RunCodeCases(*this, {
      {"OPTION BASE 1", "OPTION BASE 1", {602, 845}},
      {"OPTION BASE 0", "OPTION BASE 0", {601, 845}},
      {"OPTION BASE 1, 0", "OPTION BASE 1, 0", {602, 845, 4, 1, 0, 700}},
  });
  for (const char* line : {"OPTION BASE 2", "OPTION", "OPTION BASE", "OPTION BASE 10", "OPTION BASE x"}) {
    Reset();
    EXPECT_FALSE(Check(line).ok) << line;
  }
}

// Elements as assignment targets and operands, for every type: the indices
// first, the value, then the store (one index: token and array; several: with
// the count); compound operators go through the element reference.
TEST_F(CheckerTest, ElementsInAssignmentsAndExpressions) {
  RunCodeCases(*this, {
      {"f(i) = 1", "f(i) = 1", Cat({{158, 0, 0, 1}, Lit(1), {357, 0}})},
      {"x = a%(i, j) + 1", "x = a%(i, j) + 1",
       Cat({{158, 0, 0, 1, 158, 8, 0, 1, 389, 0, 2, 2}, Lit(1), {7, 159, 16, 0}})},
      {"a$(3) = \"x\"", "a$(3) = \"x\"", Cat({Int(3), {404, 1, 0x78, 429, 0}})},
      {"b!(2) = 1", "b!(2) = 1", Cat({Int(2), Lit(1), {49, 365, 0}})},
      {"w&(1, 2) = 7", "w&(1, 2) = 7", Cat({Int(1), Int(2), Int(7), {398, 0, 2}})},
      {"y|(0) += 2", "y|(0) += 2", Cat({Int(0), {380, 0}, Int(2), {521}})},
      {"a%(1)++", "a%(1)++", Cat({Int(1), {377, 0, 503}})},
      {"s$ = t$(1, 2)", "s$ = t$(1, 2)", Cat({Int(1), Int(2), {432, 0, 2, 424, 0, 0}})},
  });
}

TEST_F(CheckerTest, ElementsInConditionsAndRead) {
  Reset();
  auto o = Check("IF f(i) = 1 THEN");
  ASSERT_TRUE(o.ok);
  const Code element = {158, 0, 0, 1, 356, 0};
  EXPECT_TRUE(std::search(o.code.begin(), o.code.end(), element.begin(), element.end()) != o.code.end());
  RunCodeCases(*this, {
      {"READ c(i), n$(2)", "READ c(i), n$(2)", Cat({{158, 0, 0, 1, 669, 386, 0, 1}, Int(2), {428, 0, 667}})},
  });
}

TEST_F(CheckerTest, ArrayFillInsertDelete) {
  RunCodeCases(*this, {
      {"ARRAYFILL a%(), 7", "ARRAYFILL a%(), 7", Cat({{463, 0}, Int(7), {532}})},
      {"ARRAYFILL d(), 1.5", "ARRAYFILL d(), 1.5", Cat({{462, 0}, Lit(1.5), {532}})},
      {"ARRAYFILL b!() = 1", "ARRAYFILL b!() = 1", Cat({{464, 0}, Lit(1), {49, 532}})},
      {"DELETE a$(2)", "DELETE a$(2)", Cat({{467, 0}, Int(2), {995}})},
      {"INSERT a%(1) = 5", "INSERT a%(1) = 5", Cat({{463, 0}, Int(1), Int(5), {994}})},
      {"INSERT s$(1) = \"x\"", "INSERT s$(1) = \"x\"", Cat({{467, 0}, Int(1), {404, 1, 0x78, 994}})},
  });
  for (const char* line : {"ARRAYFILL s$(), 1", "DELETE b!(1)", "INSERT a%(1)", "DELETE a%()"}) {
    Reset();
    EXPECT_FALSE(Check(line).ok) << line;
  }
}

}  // namespace
