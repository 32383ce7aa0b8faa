// The mathematical functions and the numeric operators on doubles: the
// transcendental functions evaluated on ExtendedReal, the power forms, the
// rounding functions on the double's bits, MOD/DIV, FACT/COMBIN/PERMUT, the
// quick table sine and ROUND(x, n).
#pragma once

#include <cstdint>

#include "interp/engine/float_core.h"

namespace zel {
class Interp;
}

namespace zel::engine {

class Engine;
void RegisterMathsHandlers(Engine& e);

// The functions as routines on IEEE bit patterns, raising their errors through
// RaiseError (2 overflow, 3 range, 4 negative square root, 1 division by zero;
// 125 for a coprocessor exception in the 87 builds).
namespace maths {

uint64_t SquareRoot(Interp& z, uint64_t x);
uint64_t Sine(Interp& z, uint64_t x);
uint64_t Cosine(Interp& z, uint64_t x);
uint64_t Tangent(Interp& z, uint64_t x);
uint64_t ArcSine(Interp& z, uint64_t x);
uint64_t ArcCosine(Interp& z, uint64_t x);
uint64_t ArcTangent(Interp& z, uint64_t x);
uint64_t Sinh(Interp& z, uint64_t x);
uint64_t Cosh(Interp& z, uint64_t x);
uint64_t Tanh(Interp& z, uint64_t x);
uint64_t Arsinh(Interp& z, uint64_t x);
uint64_t Arcosh(Interp& z, uint64_t x);
uint64_t Artanh(Interp& z, uint64_t x);
uint64_t Exp(Interp& z, uint64_t x);
uint64_t Log(Interp& z, uint64_t x);
uint64_t Log10(Interp& z, uint64_t x);
uint64_t Log2(Interp& z, uint64_t x);

// a ^ b (token 47) and a ^ n with a 32-bit n (token 130).
uint64_t Power(Interp& z, uint64_t a, uint64_t b);
uint64_t PowerInteger(Interp& z, uint64_t a, int32_t n);

// The rounding functions: the bit algorithms in the software builds, the
// coprocessor's rounding control in the 87 builds.
uint64_t Floor(Interp& z, uint64_t x);
uint64_t Ceil(Interp& z, uint64_t x);
uint64_t Fix(Interp& z, uint64_t x);
uint64_t Frac(Interp& z, uint64_t x);
uint64_t Round(Interp& z, uint64_t x);
// ROUND(x, n): to n decimal places (n < 0: to tens, hundreds ...).
uint64_t RoundToDigits(Interp& z, uint64_t x, int32_t n);
// CINT: nearest 32-bit integer, halves away from zero; beyond the range 2.
int32_t RoundToLong(Interp& z, uint64_t x);

// MOD and DIV on doubles.
uint64_t Modulo(Interp& z, uint64_t a, uint64_t b);
uint64_t Quotient(Interp& z, uint64_t a, uint64_t b);

uint64_t Factorial(Interp& z, int32_t n);
uint64_t Combinations(Interp& z, int32_t n, int32_t k);
uint64_t Permutations(Interp& z, int32_t n, int32_t k);

// SINQ and COSQ: angles in degrees, from the 91-entry table.
uint64_t QuickSine(Interp& z, uint64_t degrees);
uint64_t QuickCosine(Interp& z, uint64_t degrees);

// soft::DoubleToExtended and soft::ExtendedToDouble inline, step for step:
// the exact widening (exponent field 0 gives zero), and the cut to 53 bits
// with one unit more when the first dropped bit is 1.
[[gnu::always_inline]] inline ExtendedReal WidenBits(uint64_t x) {
  const auto field = static_cast<int32_t>((x >> 52) & 0x7FF);
  if (field == 0) return {};
  return ExtendedReal::Make((x & kDoubleSignBit) != 0, field - 0x3FF + ExtendedReal::kBias,
                            (uint64_t{1} << 63) | ((x & ((uint64_t{1} << 52) - 1)) << 11));
}
[[gnu::always_inline]] inline DoubleResult NarrowBits(const ExtendedReal& x) {
  if (x.IsZero() || x.mantissa == 0) return {0};
  int32_t e = x.Exponent() - ExtendedReal::kBias + 0x3FF;
  uint64_t m = x.mantissa >> 11;
  if ((x.mantissa >> 10) & 1) {
    ++m;
    if (m >> 53) {
      m >>= 1;
      ++e;
    }
  }
  if (e >= 0x7FF) return {0, 2};
  if (e < 1) return {0};
  return {(x.Negative() ? kDoubleSignBit : 0) | (static_cast<uint64_t>(e) << 52) | (m & ((uint64_t{1} << 52) - 1))};
}

// The 10-byte cores the functions share (x in ExtendedReal form).
ExtendedReal ExpExtended(Interp& z, const ExtendedReal& x);
ExtendedReal LogExtended(Interp& z, const ExtendedReal& x);

}  // namespace maths

}  // namespace zel::engine
