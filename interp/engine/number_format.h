// Number-to-text conversion for PRINT, STR$ and WRITE: the 17 decimal digits of
// a double (DoubleToDigits, scaled in ExtendedReal arithmetic), the DEFNUM-rounded
// free form (FormatDouble) and the fixed field form (FormatDoubleFixed).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zel::engine {

inline constexpr unsigned kDigitCount = 17;
inline constexpr unsigned kDefaultDefnum = 15;

// value = 0.d1 d2 ... d17 x 10^exponent; digits are '0'..'9'.
struct DigitBuffer {
  std::array<char, kDigitCount> digits{};
  int32_t exponent = 1;
  bool negative = false;
};

// The 17 digits of an IEEE double (bit pattern); zero (and every pattern whose
// exponent field is 0) gives seventeen zeros with exponent 1.
DigitBuffer DoubleToDigits(uint64_t bits);

// The PRINT and STR$ text: rounded to defnum significant digits (3..20; more
// than 17 counts as 17), plain form for exponents -5..12, else d.dddE+nnn.
std::string FormatDouble(uint64_t bits, unsigned defnum = kDefaultDefnum);

// STR$(x,w,d): d decimals right-aligned in a field of w characters (w capped at
// 600, negative = ""), digits that do not fit cut on the left.
std::string FormatDoubleFixed(uint64_t bits, int32_t width, int32_t decimals);

}  // namespace zel::engine
