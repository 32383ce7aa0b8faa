// ParseDecimalNumber in the software builds' arithmetic: the mantissa as a
// 64-bit integer, then the 10-byte ExtendedReal routines for the powers of
// ten, then one rounding to a double.
#include "interp/engine/number_text.h"

#include <bit>

#include "interp/engine/float_core.h"

namespace zel::engine {

namespace {

// Digits stop accumulating once the exponent passes this limit, so written never exceeds 10009 and
// cannot wrap, however many digits follow.
constexpr uint32_t kMaxWrittenExponent = 1000;
constexpr uint64_t kTopBit = uint64_t{1} << 63;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

double DecimalNumber::Value() const { return std::bit_cast<double>(bits); }

DecimalNumber ParseDecimalNumber(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  uint64_t mantissa = 0;
  int32_t scale = 0;  // decimal exponent of the integer mantissa
  bool anyDigit = false;
  // Digits are kept while the integer's top byte is below 16.
  auto keeps = [&] { return (mantissa >> 56) < 16; };
  for (; i < n && IsDigit(text[i]); ++i) {
    anyDigit = true;
    // Below 2^60 the mantissa can take ten times itself plus 9 without overflowing 64 bits.
    if (keeps()) {
      mantissa = mantissa * 10 + uint64_t(text[i] - '0');
    } else {
      // An integer digit that no longer fits still counts as a power of ten; a fraction digit in
      // that position is read and dropped without touching scale.
      ++scale;
    }
  }
  if (i < n && text[i] == '.') {
    ++i;
    for (; i < n && IsDigit(text[i]); ++i) {
      anyDigit = true;
      if (keeps()) {
        mantissa = mantissa * 10 + uint64_t(text[i] - '0');
        --scale;
      }
    }
  }
  if (!anyDigit) return {};
  // The letter is consumed even when no digits follow: "5E" gives 5 with length 2.
  if (i < n && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    ++i;
    bool expNegative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      expNegative = text[i] == '-';
      ++i;
    }
    uint32_t written = 0;
    for (; i < n && IsDigit(text[i]); ++i) {
      if (written <= kMaxWrittenExponent) written = written * 10 + uint32_t(text[i] - '0');
    }
    if (written > kMaxWrittenExponent) return {};
    scale += expNegative ? -int32_t(written) : int32_t(written);
  }
  DecimalNumber result;
  result.length = i;
  // Zero leaves here because it has no leading 1 bit to normalise: the shift would be 64. "-0"
  // therefore gives plus zero.
  if (mantissa == 0) return result;
  const int shift = std::countl_zero(mantissa);
  // Shifts the leading 1 to bit 63 and lowers the exponent to match: 5 has 61 leading zeros, so
  // its exponent is the bias + 2 (1.25 x 2^2).
  ExtendedReal x = ExtendedReal::Make(false, ExtendedReal::kBias + 63 - shift, mantissa << shift);
  if (scale > 0) {
    for (int32_t k = 0; k < scale; ++k) {
      ExtendedResult r = soft::ExtendedTimesTen(x);
      if (!r.Ok()) return {};
      x = r.value;
    }
  } else if (scale < 0) {
    // The power is built first and divided out once: "1.25" becomes 125 with scale -2, then 125 /
    // 100.
    ExtendedReal power = ExtendedReal::Make(false, ExtendedReal::kBias, kTopBit);
    for (int32_t k = 0; k < -scale; ++k) {
      ExtendedResult r = soft::ExtendedTimesTen(power);
      if (!r.Ok()) return {};
      power = r.value;
    }
    ExtendedResult q = soft::ExtendedDivide(x, power);
    if (!q.Ok()) return {};
    x = q.value;
  }
  DoubleResult d = soft::ExtendedToDouble(x);
  if (!d.Ok()) return {};
  uint64_t bits = d.value;
  // The sign goes on last, as all the scaling works on the magnitude; a result that fell to zero
  // stays plus zero.
  if (negative && bits != 0) bits |= kDoubleSignBit;
  result.bits = bits;
  return result;
}

}  // namespace zel::engine
