// DoubleToDigits, FormatDouble and FormatDoubleFixed: the system's own
// conversion, scaling by powers of ten in ExtendedReal arithmetic.
#include "interp/engine/number_format.h"

#include <algorithm>

#include "interp/engine/float_core.h"

namespace zel::engine {

namespace {

constexpr ExtendedReal kOne = ExtendedReal::Make(false, ExtendedReal::kBias, uint64_t{1} << 63);
constexpr ExtendedReal kTen = ExtendedReal::Make(false, ExtendedReal::kBias + 3, uint64_t{0xA} << 60);

// 10^n for n >= 0, from the binary powers 10^1, 10^2, 10^4, ... 10^256.
ExtendedReal PowerOfTen(int32_t n) {
  ExtendedReal result = kOne;
  ExtendedReal square = kTen;
  while (n > 0) {
    if (n & 1) result = soft::ExtendedMultiply(result, square).value;
    n >>= 1;
    if (n > 0) square = soft::ExtendedMultiply(square, square).value;
  }
  return result;
}

}  // namespace

DigitBuffer DoubleToDigits(uint64_t bits) {
  DigitBuffer out;
  out.digits.fill('0');
  const int32_t field = static_cast<int32_t>((bits >> 52) & 0x7FF);
  if (field == 0) return out;
  out.negative = (bits & kDoubleSignBit) != 0;
  ExtendedReal x = soft::DoubleToExtended(bits & ~kDoubleSignBit);

  // Estimate the decimal exponent p from the binary one (floor(b * log10 2)),
  // scale to [1, 10), then correct the estimate by one step either way.
  const int32_t b = field - 0x3FF;
  int32_t p = b >= 0 ? (b * 78913) >> 18 : -((-b * 78913 + (1 << 18) - 1) >> 18);
  if (p > 0) x = soft::ExtendedDivide(x, PowerOfTen(p)).value;
  if (p < 0) x = soft::ExtendedMultiply(x, PowerOfTen(-p)).value;
  if (soft::CompareExtended(x, kTen) >= 0) {
    x = soft::ExtendedDivide(x, kTen).value;
    ++p;
  }
  if (soft::CompareExtended(x, kOne) < 0) {
    x = soft::ExtendedTimesTen(x).value;
    --p;
  }
  out.exponent = p + 1;

  // The mantissa in [1, 10) as a fixed-point number with 60 fraction bits
  // (rounded to nearest); each digit is the integer part, the fraction is
  // multiplied by ten, and the 18th digit rounds the 17th.
  const int32_t shift = std::clamp(3 - (x.Exponent() - ExtendedReal::kBias), 0, 63);
  uint64_t fixed = x.mantissa >> shift;
  if (shift > 0 && ((x.mantissa >> (shift - 1)) & 1) != 0) ++fixed;
  constexpr uint64_t kFraction = (uint64_t{1} << 60) - 1;
  for (unsigned i = 0; i < kDigitCount; ++i) {
    out.digits[i] = static_cast<char>('0' + std::min<uint64_t>(fixed >> 60, 9));
    fixed = (fixed & kFraction) * 10;
  }
  if ((fixed >> 60) >= 5) {
    int i = static_cast<int>(kDigitCount) - 1;
    while (i >= 0 && out.digits[static_cast<size_t>(i)] == '9') out.digits[static_cast<size_t>(i--)] = '0';
    if (i >= 0) {
      ++out.digits[static_cast<size_t>(i)];
    } else {  // the mantissa rounds to 10
      out.digits[0] = '1';
      ++out.exponent;
    }
  }
  return out;
}

std::string FormatDouble(uint64_t bits, unsigned defnum) {
  DigitBuffer d = DoubleToDigits(bits);
  const unsigned k = std::min(kDigitCount, std::max(defnum, 1u));
  std::string digits(d.digits.begin(), d.digits.begin() + k);
  if (k < kDigitCount && d.digits[k] >= '5') {
    int i = static_cast<int>(k) - 1;
    while (i >= 0 && digits[static_cast<size_t>(i)] == '9') digits[static_cast<size_t>(i--)] = '0';
    if (i >= 0) {
      ++digits[static_cast<size_t>(i)];
    } else {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++d.exponent;
    }
  }
  // Trailing zeros go after a round-up too (0.3 carries 29999999999999998 up
  // to 300000000000000); the first digit always stays.
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string text = d.negative ? "-" : "";
  const int32_t e = d.exponent;
  if (e >= -5 && e <= 12) {
    if (e > 0) {
      const size_t whole = static_cast<size_t>(e);
      text += digits.substr(0, whole);
      if (digits.size() < whole) text.append(whole - digits.size(), '0');
      if (digits.size() > whole) {
        text += '.';
        text.append(digits, whole, std::string::npos);
      }
    } else {
      text += "0.";
      text.append(static_cast<size_t>(-e), '0');
      text += digits;
    }
  } else {
    text += digits[0];
    text += '.';
    text += digits.size() > 1 ? digits.substr(1) : "0";
    const int32_t shown = e - 1;
    text += shown < 0 ? "E-" : "E+";
    const int32_t magnitude = shown < 0 ? -shown : shown;
    text += static_cast<char>('0' + magnitude / 100 % 10);
    text += static_cast<char>('0' + magnitude / 10 % 10);
    text += static_cast<char>('0' + magnitude % 10);
  }
  return text;
}

std::string FormatDoubleFixed(uint64_t bits, int32_t width, int32_t decimals) {
  if (width <= 0) return {};
  const size_t w = static_cast<size_t>(std::min(width, 600));
  const size_t dec = static_cast<size_t>(std::clamp(decimals, 0, static_cast<int32_t>(w)));
  const DigitBuffer d = DoubleToDigits(bits);
  const bool zero = ((bits >> 52) & 0x7FF) == 0;

  // The digits of round(|x| * 10^dec): those before the rounding position,
  // with zeros beyond the 17th, then the next digit decides the carry.
  const int64_t kept = zero ? 0 : static_cast<int64_t>(d.exponent) + static_cast<int64_t>(dec);
  std::string n;
  for (int64_t i = 0; i < kept; ++i) n += i < int64_t{kDigitCount} ? d.digits[static_cast<size_t>(i)] : '0';
  const char next = kept >= 0 && kept < int64_t{kDigitCount} && !zero ? d.digits[static_cast<size_t>(kept)] : '0';
  if (next >= '5') {
    size_t i = n.size();
    while (i > 0 && n[i - 1] == '9') n[--i] = '0';
    if (i > 0) {
      ++n[i - 1];
    } else {
      n.insert(n.begin(), '1');
    }
  }
  const size_t first = n.find_first_not_of('0');
  n = first == std::string::npos ? std::string() : n.substr(first);
  if (n.size() < dec + 1) n.insert(0, dec + 1 - n.size(), '0');

  std::string text = d.negative ? "-" : "";
  text += n.substr(0, n.size() - dec);
  if (dec > 0) {
    text += '.';
    text.append(n, n.size() - dec, std::string::npos);
  }
  if (text.size() > w) return text.substr(text.size() - w);
  return std::string(w - text.size(), ' ') + text;
}

}  // namespace zel::engine
