// Number text of PRINT and STR$: digits, DEFNUM rounding, plain and exponent
// forms, fixed fields.
#include <bit>
#include <string>

#include <gtest/gtest.h>

#include "interp/engine/number_format.h"

namespace zel::engine {
namespace {

// Checks number text in three stages, passing doubles as raw bit patterns and comparing the
// results exactly. DoubleToDigits splits a value into 17 digits, a decimal exponent and a sign.
// FormatDouble turns a value into free-width text, and FormatDoubleFixed into a field of a given
// width.
uint64_t Bits(double v) { return std::bit_cast<uint64_t>(v); }

TEST(DoubleToDigits, SeventeenDigitsAndExponent) {
  struct Case {
    double v;
    const char* digits;
    // The decimal point stands before the first digit: 123.456 is 0.123456 x 10^3, so its exponent
    // is 3. Zero has exponent 1, like 1.0.
    int32_t exponent;
  } cases[] = {
      {0.0, "00000000000000000", 1},
      {1.0, "10000000000000000", 1},
      {0.3, "29999999999999999", 0},  // the double below 0.3
      {0.1, "10000000000000001", 0},
      {2147483648.0, "21474836480000000", 10},
      {1e-5, "10000000000000001", -4},  // 1.00000000000000008e-5
      {123.456, "12345600000000000", 3},
  };
  for (const Case& c : cases) {
    DigitBuffer d = DoubleToDigits(Bits(c.v));
    EXPECT_EQ(std::string(d.digits.begin(), d.digits.end()), c.digits) << c.v;
    EXPECT_EQ(d.exponent, c.exponent) << c.v;
    EXPECT_FALSE(d.negative);
  }
  // The sign is a flag apart from the digits.
  EXPECT_TRUE(DoubleToDigits(Bits(-2.0)).negative);
}

TEST(FormatDouble, PrintedText) {
  struct Case {
    double v;
    // With the default of 15 digits, 999999999999 still prints plain while 1e12 takes the exponent
    // form; among small values 1.25e-6 is plain and 1.5e-7 is not.
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {1.0, "1"},
      {-17.0, "-17"},
      {100.0, "100"},
      {1.0 / 3.0, "0.333333333333333"},
      {-2.0 / 3.0, "-0.666666666666667"},
      {0.3, "0.3"},                      // rounds up at the 16th digit, zeros dropped
      {0.1 + 0.2, "0.3"},
      {1.9999999999999998, "2"},         // carries through every digit
      {999999999999.9999, "1.0E+012"},  // rounds up into the exponent form
      {999999999999.0, "999999999999"},
      {2147483648.0, "2147483648"},
      {-2147483648.0, "-2147483648"},
      {1e20, "1.0E+020"},
      {1.5e-7, "1.5E-007"},
      {1e-5, "0.00001"},
      {1.25e-6, "0.00000125"},
      {1e12, "1.0E+012"},
      {1e13, "1.0E+013"},
      {9999999999999.0, "9.999999999999E+012"},
      {1e300, "1.0E+300"},
      {-1e-300, "-1.0E-300"},
      {123.456, "123.456"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDouble(Bits(c.v)), c.text) << c.v;
}

TEST(FormatDouble, DefnumSetsSignificantDigits) {
  EXPECT_EQ(FormatDouble(Bits(1.0 / 3.0), 3), "0.333");
  EXPECT_EQ(FormatDouble(Bits(2.0 / 3.0), 5), "0.66667");
  // 99.96 rounded to three digits carries into a new leading digit, giving 100 with no decimals.
  EXPECT_EQ(FormatDouble(Bits(99.96), 3), "100");
  EXPECT_EQ(FormatDouble(Bits(1.0 / 3.0), 20), "0.33333333333333331");  // 17 at most
}

TEST(FormatDoubleFixed, Fields) {
  struct Case {
    double v;
    // w is the whole width, sign and point included, and d the decimals. For 7.0 with w 3 and d 9,
    // d drops to 3 and "7.000" keeps its last three characters, "000".
    int32_t w, d;
    const char* text;
  } cases[] = {
      {-2.5, 8, 2, "   -2.50"},
      {0.0, 4, 1, " 0.0"},
      {0.25, 6, 0, "     0"},
      {0.5, 3, 0, "  1"},
      {9.996, 6, 2, " 10.00"},
      {123456.0, 4, 0, "3456"},  // cut on the left
      {1.0 / 3.0, 5, 3, "0.333"},
      {0.004, 5, 2, " 0.00"},
      {1e20, 23, 0, "  100000000000000000000"},
      {5.0, 0, 2, ""},
      {5.0, -3, 2, ""},
      {7.0, 3, 9, "000"},  // decimals capped at the width
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDoubleFixed(Bits(c.v), c.w, c.d), c.text) << c.v << " " << c.w;
}

}  // namespace
}  // namespace zel::engine
