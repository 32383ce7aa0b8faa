// Host IEEE arithmetic as the reference for the floating-point tests: one
// operation in a chosen rounding mode, random operands, and bit helpers.
#pragma once

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <random>

namespace floattest {

inline double D(uint64_t bits) { return std::bit_cast<double>(bits); }
inline uint64_t B(double d) { return std::bit_cast<uint64_t>(d); }
inline int Field(uint64_t bits) { return static_cast<int>((bits >> 52) & 0x7FF); }

enum class Op { kAdd, kSubtract, kMultiply, kDivide };

struct HostResult {
  double value = 0;
  bool overflow = false;
};

// Out of line and through volatiles, so that the compiler can neither fold the
// operation nor move it across the rounding-mode change.
[[gnu::noinline]] inline double HostApply(Op op, double a, double b) {
  volatile double x = a;
  volatile double y = b;
  volatile double r = 0;
  switch (op) {
    case Op::kAdd: r = x + y; break;
    case Op::kSubtract: r = x - y; break;
    case Op::kMultiply: r = x * y; break;
    case Op::kDivide: r = x / y; break;
  }
  return r;
}

[[gnu::noinline]] inline double HostFma(double a, double b, double c) {
  volatile double x = a, y = b, z = c;
  volatile double r = std::fma(x, y, z);
  return r;
}

inline HostResult Host(Op op, double a, double b, int mode) {
  std::fesetround(mode);
  std::feclearexcept(FE_ALL_EXCEPT);
  HostResult r;
  r.value = HostApply(op, a, b);
  r.overflow = std::fetestexcept(FE_OVERFLOW) != 0;
  std::fesetround(FE_TONEAREST);
  return r;
}

// A double with its exponent field in [minField, maxField]: random fraction
// bits, sometimes with only a few of them set or with long runs of ones, so
// that carries, exact results and alignment losses all come up.
inline uint64_t RandomDouble(std::mt19937_64& g, int minField, int maxField, bool anySign = true) {
  std::uniform_int_distribution<int> field(minField, maxField);
  uint64_t fraction = g() & ((uint64_t{1} << 52) - 1);
  switch (g() % 4) {
    case 0: fraction &= ~((uint64_t{1} << (g() % 53)) - 1); break;  // low bits clear
    case 1: fraction |= (uint64_t{1} << (g() % 53)) - 1; break;     // low bits set
    default: break;
  }
  uint64_t sign = anySign && (g() & 1) ? uint64_t{1} << 63 : 0;
  return sign | (uint64_t(field(g)) << 52) | fraction;
}

// A second operand whose exponent lies near the first one's.
inline uint64_t RandomNear(std::mt19937_64& g, uint64_t a, int spread, bool anySign = true) {
  int f = Field(a) + static_cast<int>(g() % static_cast<uint64_t>(2 * spread + 1)) - spread;
  f = f < 1 ? 1 : (f > 0x7FE ? 0x7FE : f);
  return RandomDouble(g, f, f, anySign);
}

}  // namespace floattest
