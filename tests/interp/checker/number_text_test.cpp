// ParseDecimalNumber: the bits of the doubles it makes (hand-checked IEEE
// patterns), how much text it takes, and the texts that are no number.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "interp/engine/number_text.h"

namespace {

using zel::engine::ParseDecimalNumber;

TEST(ParseDecimalNumber, GivesTheseDoubles) {
  struct Case {
    const char* text;
    uint64_t bits;
    size_t length;
  };
  const Case cases[] = {
      {"1", 0x3FF0000000000000, 1},
      {"0", 0, 1},
      {"-0", 0, 2},  // the sign is never applied to zero
      {"2.5", 0x4004000000000000, 3},
      {"-2.5", 0xC004000000000000, 4},
      {"+7", 0x401C000000000000, 2},
      {".5", 0x3FE0000000000000, 2},
      {"5.", 0x4014000000000000, 2},
      {"0.1", 0x3FB999999999999A, 3},   // 1/10 rounded up at the first dropped bit
      {"0.3", 0x3FD3333333333333, 3},
      {"18.2", 0x4032333333333333, 4},
      {"1E3", 0x408F400000000000, 3},
      {"1.5e3xyz", 0x4097700000000000, 5},
      {"15D-1", 0x3FF8000000000000, 5},
      {"1d+2", 0x4059000000000000, 4},
      {"2E", 0x4000000000000000, 2},    // an exponent letter without digits is exponent 0
      {"70000", 0x40F1170000000000, 5},
      {"4294967295", 0x41EFFFFFFFE00000, 10},
      {"9007199254740993", 0x4340000000000001, 16},  // 2^53 + 1: a dropped 1 rounds up, not to even
      {"1E-400", 0, 6},                 // below the double range: 0
      {"0.000000000000000000000000000000", 0, 32},
  };
  for (const Case& c : cases) {
    auto n = ParseDecimalNumber(c.text);
    EXPECT_EQ(n.length, c.length) << c.text;
    EXPECT_EQ(n.bits, c.bits) << c.text << std::hex << " got " << n.bits;
  }
}

TEST(ParseDecimalNumber, TextsThatAreNoNumber) {
  for (const char* text : {"", ".", "-", "+.", "E5", "abc", "1E1001", "1E-1001", "1E400", " 1"}) {
    auto n = ParseDecimalNumber(text);
    EXPECT_EQ(n.length, 0u) << text;
    EXPECT_EQ(n.bits, 0u) << text;
  }
  // 1000 is still an exponent; the result decides.
  EXPECT_EQ(ParseDecimalNumber("0.001E1000").length, 0u);
  EXPECT_EQ(ParseDecimalNumber("1E-1000").length, 7u);
}

TEST(ParseDecimalNumber, LongDigitStringsKeepTheirScale) {
  // Digits beyond the integer's capacity only raise the exponent; fraction
  // digits beyond it are ignored.
  auto many = ParseDecimalNumber("123456789012345678901234567890");
  EXPECT_EQ(many.length, 30u);
  EXPECT_NEAR(many.Value(), 1.2345678901234568e29, 1e14);
  auto fraction = ParseDecimalNumber("1.00000000000000000000000000001");
  EXPECT_EQ(fraction.bits, 0x3FF0000000000000u);
  // Exactly representable values of every size come out exact.
  for (const char* text : {"1024", "65536", "0.25", "0.125", "1099511627776", "3.0517578125E-5"}) {
    auto n = ParseDecimalNumber(text);
    EXPECT_EQ(n.Value(), std::stod(text)) << text;
  }
}

}  // namespace
