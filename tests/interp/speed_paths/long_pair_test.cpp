// Two longs pushed one after the other go straight to the words that use
// them: a comparison with its conditional jump (IF a% < b%, WHILE k% <= n%),
// a sum or difference and its store (k% = i% + p%), and a long updated by a
// pushed one (k% = k% + p%); so does one long compared with a constant (IF
// n% < 2); for globals and locals. The results are worked out here: integer
// sums wrap around, comparisons are signed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/interp/support/listing_run.h"

namespace {

struct Pair {
  int32_t a;
  int32_t b;
};
constexpr Pair kPairs[] = {{0, 0},   {1, 2},          {2, 1},          {-5, 3},         {3, -5},
                           {7, 7},   {INT32_MAX, 1},  {INT32_MIN, 1},  {INT32_MIN, -1}, {INT32_MAX, INT32_MIN},
                           {-1, -1}, {100000, -100000}};

constexpr int32_t kConstants[] = {-5, 0, 7, 100000};

std::string Expected(const Pair& p) {
  const auto ua = static_cast<uint32_t>(p.a), ub = static_cast<uint32_t>(p.b);
  int flags = 0;
  const bool holds[] = {p.a == p.b, p.a != p.b, p.a > p.b, p.a >= p.b, p.a < p.b, p.a <= p.b};
  for (int k = 0; k < 6; ++k) flags += holds[k] ? 1 << k : 0;
  int constantFlags = 0;  // a% against each constant of kConstants, each comparison
  for (int c = 0; c < 4; ++c) {
    const int32_t k = kConstants[c];
    const bool held[] = {p.a == k, p.a != k, p.a > k, p.a >= k, p.a < k, p.a <= k};
    for (int o = 0; o < 6; ++o) constantFlags += held[o] ? 1 << (6 * c + o) : 0;
  }
  const auto sum = static_cast<int32_t>(ua + ub), difference = static_cast<int32_t>(ua - ub);
  const std::string line = std::to_string(sum) + " " + std::to_string(difference) + " " + std::to_string(sum) + " " +
                           std::to_string(difference) + " " + std::to_string(flags) + " " +
                           std::to_string(constantFlags);
  return line + "\r\n" + line + "\r\n";  // globals, then the same in a procedure with locals
}

// The statements on a% and b% (or their local copies), printed on one line.
std::vector<std::string> Statements(const std::string& a, const std::string& b) {
  std::vector<std::string> s = {"r% = " + a + " + " + b, "d% = " + a + " - " + b,
                                "u% = " + a,              "u% = u% + " + b,
                                "w% = " + a,              "w% = w% - " + b,
                                "f% = 0"};
  const char* ops[] = {"=", "<>", ">", ">=", "<", "<="};
  for (int k = 0; k < 6; ++k) {
    s.push_back("IF " + a + " " + ops[k] + " " + b + " THEN f% = f% + " + std::to_string(1 << k));
  }
  s.push_back("g% = 0");
  for (int c = 0; c < 4; ++c) {
    for (int k = 0; k < 6; ++k) {
      s.push_back("IF " + a + " " + ops[k] + " " + std::to_string(kConstants[c]) + " THEN g% = g% + " +
                  std::to_string(1 << (6 * c + k)));
    }
  }
  s.push_back("PRINT #1, r%; \" \"; d%; \" \"; u%; \" \"; w%; \" \"; f%; \" \"; g%");
  return s;
}

TEST(LongPairs, SumsDifferencesUpdatesAndComparisons) {
  std::vector<std::string> main;
  std::string expected;
  for (const Pair& p : kPairs) {
    main.push_back("a% = " + std::to_string(p.a));
    main.push_back("b% = " + std::to_string(p.b));
    for (const std::string& l : Statements("a%", "b%")) main.push_back(l);
    main.push_back("@locals(a%, b%)");
    expected += Expected(p);
  }
  std::vector<std::string> procs = {"PROCEDURE locals(x%, y%)", "LOCAL r%, d%, u%, w%, f%, g%"};
  for (const std::string& l : Statements("x%", "y%")) procs.push_back(l);
  procs.push_back("RETURN");
  EXPECT_EQ(zeltest::OutputFileOf(main, procs), expected);
}

TEST(LongPairs, WhileLoopsCountTheirTurns) {
  // k% steps by p% up to n%: the turns of the sieve's inner loop.
  EXPECT_EQ(zeltest::OutputFileOf({"n% = 100", "t% = 0", "FOR p% = 3 TO 13 STEP 2", "k% = p%", "WHILE k% <= n%",
                                   "t% = t% + 1", "k% = k% + p%", "WEND", "NEXT p%", "PRINT #1, t%; \" \"; k%"}),
            "94 104\r\n");
}

}  // namespace
