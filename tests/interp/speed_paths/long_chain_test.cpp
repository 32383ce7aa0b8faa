// Expressions of longs taken as doubles (a% + b% - c% * 3 ...) are done at
// once as whole numbers where every double step is exact: the same bits and
// the same errors as the words run one by one. Each expression is run
// against its twin that starts from a double 0 (z0 + a% gives a% bit for
// bit), which keeps every word on its own path.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/interp/support/checked_run.h"
#include "interp/store/tokens.h"
#include "tests/interp/support/listing_run.h"

namespace {

struct Twin {
  const char* fast;   // starts with a long pushed as a double
  const char* plain;  // the same steps from z0
  bool toLong;        // assigned to a long (else to a double)
};

constexpr Twin kTwins[] = {
    {"a% + b% - c%", "(z0 + a%) + b% - c%", false},
    {"a% * b% * c%", "(z0 + a%) * b% * c%", false},
    {"a% * b% + c% * 3", "(z0 + a%) * b% + (z0 + c%) * 3", false},
    {"a% - b%", "(z0 + a%) - b%", false},
    {"a% * 100000 + b% - 5", "(z0 + a%) * 100000 + b% - 5", false},
    {"a% * 65536 * 65536", "(z0 + a%) * 65536 * 65536", false},
    {"a% * 3 - 1", "(z0 + a%) * 3 - 1", true},
    {"a% + b% - c% - c% + 2", "(z0 + a%) + b% - c% - c% + 2", true},
    {"(a% MOD 26) + 65", "((z0 + a%) MOD 26) + 65", true},
    {"(a% MOD -1) + 1", "((z0 + a%) MOD -1) + 1", true},
    {"(a% MOD -7) * 3 + 1", "((z0 + a%) MOD -7) * 3 + 1", true},
    {"a% * b% - 7", "(z0 + a%) * b% - 7", true},
    {"a% * 3 + 2", "(z0 + a%) * 3 + 2", true},
    {"a% + b% + 1", "(z0 + a%) + b% + 1", true},
    {"a% - b% - 1", "(z0 + a%) - b% - 1", true},
    {"a% - b% * -3", "(z0 + a%) - (z0 + b%) * -3", true},
    // one step without operands, its value left a double
    {"a% + 1", "(z0 + a%) + 1", false},
    {"a% - 1", "(z0 + a%) - 1", false},
    {"a% * 2", "(z0 + a%) * 2", false},
    {"a% * 2 * 2 - 1", "(z0 + a%) * 2 * 2 - 1", false},
};

class LongChains : public zeltest::CheckedRun {
 public:
  LongChains() { optimise = true; }

  std::vector<uint16_t> Code(const std::string& line) {
    words.clear();
    Line(line);
    return words;
  }
  void Set(const char* name, int32_t value) { m.Mem().Write32(v.Var(1, name), static_cast<uint32_t>(value)); }
  // The error of running code, and the bits of the variable it assigns.
  std::pair<int, uint64_t> Outcome(const std::vector<uint16_t>& c, bool toLong, const char* target) {
    WriteCode(c);
    const int error = RunCode();
    const uint64_t bits =
        toLong ? static_cast<uint32_t>(v.Long(target)) : std::bit_cast<uint64_t>(v.Double(target));
    return {error, bits};
  }
};

int32_t Draw(std::mt19937& rng) {
  static constexpr int32_t kSpecial[] = {0, 1, -1, 2, 26, -26, 65536, -65536, 1 << 26, 46341, -46341,
                                         INT32_MAX, INT32_MIN, INT32_MAX - 1, INT32_MIN + 1, 715827882};
  switch (rng() % 4) {
    case 0: return kSpecial[rng() % std::size(kSpecial)];
    case 1: return static_cast<int32_t>(rng() % 201) - 100;
    case 2: return static_cast<int32_t>(rng() % 2000001) - 1000000;
    default: return static_cast<int32_t>(rng());
  }
}

TEST_F(LongChains, SameBitsAndErrorsAsTheWordsOneByOne) {
  ASSERT_EQ(Run({"a% = 0", "b% = 0", "c% = 0", "k% = 0", "m% = 0", "z0 = 0", "x = 0", "y = 0"}), 0);
  std::mt19937 rng(1234);
  for (const Twin& t : kTwins) {
    const std::vector<uint16_t> fast = Code(std::string(t.toLong ? "k% = " : "x = ") + t.fast);
    const std::vector<uint16_t> plain = Code(std::string(t.toLong ? "m% = " : "y = ") + t.plain);
    // (the optimiser's own integer forms, which wrap around, are not such runs)
    ASSERT_GE(fast.size(), 4u);
    ASSERT_EQ(fast[0], zel::store::kTokenHandlerTable[89]) << t.fast;
    ASSERT_EQ(fast[3], zel::store::kTokenHandlerTable[2]) << t.fast;
    int errors = 0;
    for (int i = 0; i < 3000; ++i) {
      const int32_t a = Draw(rng), b = Draw(rng), c = Draw(rng);
      Set("a%", a);
      Set("b%", b);
      Set("c%", c);
      const auto f = Outcome(fast, t.toLong, t.toLong ? "k%" : "x");
      const auto p = Outcome(plain, t.toLong, t.toLong ? "m%" : "y");
      ASSERT_EQ(f.first, p.first) << t.fast << " a=" << a << " b=" << b << " c=" << c;
      if (f.first == 0) {
        ASSERT_EQ(f.second, p.second) << t.fast << " a=" << a << " b=" << b << " c=" << c;
      }
      errors += f.first != 0;
    }
    if (t.toLong && std::string(t.fast).find("MOD") == std::string::npos) {
      EXPECT_GT(errors, 0) << t.fast;  // the overflow was reached
    }
  }
}

// x% * 2: into a double, the double doubling over the whole long range;
// before the conversion, the optimiser's integer doubling, which while it
// does not wrap gives the same bits as the double product of its twin.
TEST_F(LongChains, DoublingsBeforeTheConversion) {
  ASSERT_EQ(Run({"a% = 0", "b% = 0", "k% = 0", "m% = 0", "z0 = 0", "x = 0", "y = 0"}), 0);
  constexpr Twin kDoublings[] = {
      {"a% * 2 + b%", "(z0 + a%) * 2 + b%", false},
      {"a% * 2", "(z0 + a%) * 2", false},
      {"b% + a% * 2", "b% + (z0 + a%) * 2", false},
      {"a% * 2 - b% + 1", "(z0 + a%) * 2 - b% + 1", true},
  };
  std::mt19937 rng(99);
  for (const Twin& t : kDoublings) {
    const std::vector<uint16_t> fast = Code(std::string(t.toLong ? "k% = " : "x = ") + t.fast);
    const std::vector<uint16_t> plain = Code(std::string(t.toLong ? "m% = " : "y = ") + t.plain);
    for (int i = 0; i < 2000; ++i) {
      const int32_t a = t.toLong ? Draw(rng) / 2 : Draw(rng), b = Draw(rng);  // an integer a% * 2 stays a long
      Set("a%", a);
      Set("b%", b);
      const auto f = Outcome(fast, t.toLong, t.toLong ? "k%" : "x");
      const auto p = Outcome(plain, t.toLong, t.toLong ? "m%" : "y");
      ASSERT_EQ(f.first, p.first) << t.fast << " a=" << a << " b=" << b;
      if (f.first == 0) {
        ASSERT_EQ(f.second, p.second) << t.fast << " a=" << a << " b=" << b;
      }
    }
  }
}

TEST(LongChainPrograms, GlobalsLocalsAndTheLongRangeEnds) {
  // Hand-worked: the loop sums (3i - 1) - 3i + 2 = 1; 2147483646 + 1 + 1 is
  // beyond a long (the conversion's overflow, caught); -2147483646 - 1 - 1 is the
  // smallest long; a - a is +0; the locals run the same steps in a procedure.
  const std::string out = zeltest::OutputFileOf(
      {"s% = 0", "FOR i% = 1 TO 1000", "j% = i% * 3 - 1", "s% = s% + j% - i% - i% - i% + 2", "NEXT i%",
       "PRINT #1, s%", "one% = 1", "a% = 2147483645", "b% = a% + one% + 1", "PRINT #1, b%", "a% = 2147483646", "ov", "a% = -2147483646", "b% = a% - one% - 1", "PRINT #1, b%", "x = a% - a%",
       "PRINT #1, x; \" \"; x < 0", "PRINT #1, CHR$(65 + (27 MOD 26)); CHR$(65 + (i% MOD 26))", "pr(7)"},
      {"PROCEDURE ov", "TRY", "b% = a% + one% + 1", "CATCH", "PRINT #1, \"caught \"; ERR", "RETURN", "PROCEDURE pr(n%)", "LOCAL k%, q%", "k% = n% * 5 - 1", "q% = k% + n% - 3", "PRINT #1, k%; \" \"; q%",
       "RETURN"});
  EXPECT_EQ(out, "1000\r\n2147483647\r\ncaught 2\r\n-2147483648\r\n0 0\r\nBN\r\n34 38\r\n");
}

}  // namespace
