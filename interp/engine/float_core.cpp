// The software floating-point core of the plain and 386 builds (doubles on
// their bit patterns, the 10-byte ExtendedReal routines) and the entries that
// pick the running build's path and raise its errors.
#include "interp/engine/float_core.h"

#include <bit>
#include <cstring>
#include <optional>
#include <utility>

#include "interp/build_info.h"
#include "interp/engine/errors.h"
#include "interp/engine/float_x87.h"
#include "interp/interp.h"

namespace zel::engine {

namespace {

__extension__ typedef unsigned __int128 Uint128;

constexpr int8_t kDivideByZero = 1;
constexpr int8_t kOverflow = 2;

// Doubles.
constexpr int32_t kDoubleBias = 0x3FF;
constexpr int32_t kDoubleMaxField = 0x7FF;
constexpr uint64_t kFractionMask = (uint64_t{1} << 52) - 1;
constexpr uint64_t kHiddenBit = uint64_t{1} << 52;
constexpr uint64_t kMinusTwoTo31 = 0xC1E0000000000000;  // -2^31

constexpr int32_t Field(uint64_t x) { return static_cast<int32_t>((x >> 52) & 0x7FF); }
constexpr uint64_t Mantissa53(uint64_t x) { return (x & kFractionMask) | kHiddenBit; }
constexpr uint64_t Pack(uint64_t sign, int32_t field, uint64_t mantissa53) {
  return sign | (uint64_t{static_cast<uint32_t>(field)} << 52) | (mantissa53 & kFractionMask);
}

// ExtendedReal.
constexpr int32_t kBias = ExtendedReal::kBias;
constexpr int32_t kMaxExponent = 0x7FFE;
constexpr uint64_t kTopBit = uint64_t{1} << 63;

int CountLeadingZeros(Uint128 v) {
  auto hi = static_cast<uint64_t>(v >> 64);
  return hi != 0 ? std::countl_zero(hi) : 64 + std::countl_zero(static_cast<uint64_t>(v));
}

// A magnitude with its top bit at bit 127 (exponent e for that bit), rounded
// to 64 bits to nearest, ties to even, then checked against the range.
ExtendedResult RoundAndFinish(bool negative, int32_t e, Uint128 v) {
  auto m = static_cast<uint64_t>(v >> 64);
  auto rest = static_cast<uint64_t>(v);
  if (rest > kTopBit || (rest == kTopBit && (m & 1) != 0)) {
    ++m;
    if (m == 0) {
      m = kTopBit;
      ++e;
    }
  }
  if (e > kMaxExponent) return {{}, kOverflow};
  if (e < 1) return {};
  return {ExtendedReal::Make(negative, e, m)};
}

// A nonzero magnitude at any position: normalised so that its top bit is bit
// 127; topExponent is the exponent its bit 127 would have unshifted.
ExtendedResult NormaliseAndFinish(bool negative, int32_t topExponent, Uint128 v) {
  int shift = CountLeadingZeros(v);
  return RoundAndFinish(negative, topExponent - shift, v << shift);
}

// ExtendedRoundToInteger's tables, by unbiased exponent + 1 (exponents -1 to
// 62): half a unit of the units position, and the mask that clears the
// fraction bits below it.
struct RoundTables {
  std::array<uint64_t, 64> addend{};
  std::array<uint64_t, 64> mask{};
};
constexpr RoundTables MakeRoundTables() {
  RoundTables t;
  for (int e = -1; e <= 62; ++e) {
    int fractionBits = 63 - e;  // 1 to 64
    t.addend[static_cast<size_t>(e + 1)] = uint64_t{1} << (fractionBits - 1);
    t.mask[static_cast<size_t>(e + 1)] = fractionBits == 64 ? 0 : ~((uint64_t{1} << fractionBits) - 1);
  }
  return t;
}
constexpr RoundTables kRoundTables = MakeRoundTables();

struct RelationRow {
  uint16_t token;
  Relation relation;
};
constexpr RelationRow kRelationTokens[] = {
    {30, Relation::kGreaterEqual}, {31, Relation::kGreater},   {32, Relation::kLessEqual},
    {33, Relation::kLess},         {34, Relation::kEqual},     {35, Relation::kNotEqual},
    {69, Relation::kEqual},        {70, Relation::kNotEqual},  {71, Relation::kGreater},
    {72, Relation::kGreaterEqual}, {73, Relation::kLess},      {74, Relation::kLessEqual},
    {104, Relation::kEqual},       {49, Relation::kNotEqual},  {105, Relation::kGreater},
    {106, Relation::kGreaterEqual}, {107, Relation::kLess},    {108, Relation::kLessEqual},
};

bool HoldsByOrder(Relation r, int order) {
  switch (r) {
    case Relation::kGreaterEqual: return order >= 0;
    case Relation::kGreater: return order > 0;
    case Relation::kLessEqual: return order <= 0;
    case Relation::kLess: return order < 0;
    case Relation::kEqual: return order == 0;
    case Relation::kNotEqual: return order != 0;
  }
  return false;
}

}  // namespace

std::array<uint8_t, 10> ExtendedReal::Bytes() const {
  std::array<uint8_t, 10> b{};
  for (int i = 0; i < 8; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(mantissa >> (8 * i));
  b[8] = static_cast<uint8_t>(signExponent);
  b[9] = static_cast<uint8_t>(signExponent >> 8);
  return b;
}

ExtendedReal ExtendedReal::FromBytes(const std::array<uint8_t, 10>& b) {
  ExtendedReal x;
  for (int i = 0; i < 8; ++i) x.mantissa |= uint64_t{b[static_cast<size_t>(i)]} << (8 * i);
  x.signExponent = static_cast<uint16_t>(b[8] | (b[9] << 8));
  return x;
}

std::optional<Relation> DoubleRelationOfToken(uint16_t token) {
  for (const RelationRow& row : kRelationTokens)
    if (row.token == token) return row.relation;
  return std::nullopt;
}

bool ApproxEqual(uint64_t a, uint64_t b) {
  // Bit 15 of the lowest word is added into the upper 48 bits (the carry may
  // run into the exponent); the lowest words are then ignored.
  auto upper = [](uint64_t x) { return ((x >> 16) + ((x >> 15) & 1)) & 0xFFFFFFFFFFFF; };
  return upper(a) == upper(b);
}


namespace soft {

// The sum, the product and the quotient here are the plain step-by-step
// forms, kept apart from the engine's inline ones (hot::) as their reference.
DoubleResult Add(uint64_t a, uint64_t b) {
  int32_t ea = Field(a);
  int32_t eb = Field(b);
  if (ea == 0) return {b};
  if (eb == 0) return {a};
  if (eb > ea) {
    std::swap(a, b);
    std::swap(ea, eb);
  }
  const int32_t shift = ea - eb;
  if (shift > 52) return {a};
  const uint64_t ma = Mantissa53(a);
  const uint64_t mb = Mantissa53(b) >> shift;
  uint64_t sign = a & kDoubleSignBit;
  if (((a ^ b) & kDoubleSignBit) == 0) {
    uint64_t m = ma + mb;
    int32_t e = ea;
    if (m >> 53) {
      m >>= 1;
      ++e;
      if (e >= kDoubleMaxField) return {0, kOverflow};
    }
    return {Pack(sign, e, m)};
  }
  uint64_t m = ma - mb;
  if (mb > ma) {  // only with equal exponents
    m = mb - ma;
    sign ^= kDoubleSignBit;
  }
  if (m == 0) return {0};
  const int normalise = std::countl_zero(m) - 11;
  const int32_t e = ea - normalise;
  if (e < 1) return {0};
  return {Pack(sign, e, m << normalise)};
}

DoubleResult Subtract(uint64_t a, uint64_t b) {
  // A zero subtrahend leaves a as it is, so that 0 - 0 is +0, not -0.
  if (Field(b) == 0) return {a};
  return Add(a, b ^ kDoubleSignBit);
}

DoubleResult Multiply(uint64_t a, uint64_t b) {
  const int32_t ea = Field(a);
  const int32_t eb = Field(b);
  if (ea == 0 || eb == 0) return {0};
  const uint64_t ma = Mantissa53(a);
  const uint64_t mb = Mantissa53(b);
  // The three least significant 16-bit partial products are left out.
  const uint64_t a0 = ma & 0xFFFF, a1 = (ma >> 16) & 0xFFFF;
  const uint64_t b0 = mb & 0xFFFF, b1 = (mb >> 16) & 0xFFFF;
  const Uint128 omitted = Uint128{a0 * b0} + (Uint128{a0 * b1 + a1 * b0} << 16);
  const Uint128 p = Uint128{ma} * mb - omitted;  // at least 2^104
  int32_t e = ea + eb - kDoubleBias;
  uint64_t m = 0;
  if (p >> 105) {
    m = static_cast<uint64_t>(p >> 53);
    ++e;
  } else {
    m = static_cast<uint64_t>(p >> 52);
  }
  if (e >= kDoubleMaxField) return {0, kOverflow};
  if (e < 1) return {0};
  return {Pack((a ^ b) & kDoubleSignBit, e, m)};
}

DoubleResult Divide(uint64_t a, uint64_t b) {
  const int32_t eb = Field(b);
  if (eb == 0) return {0, kDivideByZero};
  const int32_t ea = Field(a);
  if (ea == 0) return {a};
  const uint64_t ma = Mantissa53(a);
  const uint64_t mb = Mantissa53(b);
  // 69 quotient bits from the leading one: 53 kept, 16 guard bits below.
  int32_t e = ea - eb + kDoubleBias;
  Uint128 q = 0;
  if (ma >= mb) {
    q = (Uint128{ma} << 68) / mb;
  } else {
    q = (Uint128{ma} << 69) / mb;
    --e;
  }
  auto m = static_cast<uint64_t>(q >> 16);
  if ((static_cast<uint64_t>(q) & 0xFFFF) != 0) {
    ++m;
    if (m >> 53) {
      m >>= 1;
      ++e;
    }
  }
  if (e >= kDoubleMaxField) return {0, kOverflow};
  if (e < 1) return {0};
  return {Pack((a ^ b) & kDoubleSignBit, e, m)};
}

LongResult DoubleToLong(uint64_t x) {
  const int32_t e = Field(x) - kDoubleBias;
  if (e < 0) return {0};
  if (e >= 31) {
    if (x == kMinusTwoTo31) return {INT32_MIN};
    return {0, kOverflow};
  }
  const auto n = static_cast<uint32_t>(Mantissa53(x) >> (52 - e));
  const uint32_t v = (x & kDoubleSignBit) ? 0u - n : n;
  return {static_cast<int32_t>(v)};
}

uint64_t LongToDouble(int32_t n) {
  if (n == 0) return 0;
  const uint64_t sign = n < 0 ? kDoubleSignBit : 0;
  const uint64_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  const int top = 63 - std::countl_zero(magnitude);
  return Pack(sign, kDoubleBias + top, magnitude << (52 - top));
}

int CompareBits(uint64_t a, uint64_t b) {
  const bool negA = (a & kDoubleSignBit) != 0;
  const bool negB = (b & kDoubleSignBit) != 0;
  if (negA != negB) return negA ? -1 : 1;
  if (a == b) return 0;
  const bool below = (a & ~kDoubleSignBit) < (b & ~kDoubleSignBit);
  return below != negA ? -1 : 1;
}

bool Holds(Relation r, uint64_t a, uint64_t b) {
  if (r == Relation::kEqual || r == Relation::kNotEqual) {
    const bool equal = a == b || ((a | b) << 1) == 0;
    return equal == (r == Relation::kEqual);
  }
  return HoldsByOrder(r, CompareBits(a, b));
}

ExtendedReal DoubleToExtended(uint64_t x) {
  const int32_t field = Field(x);
  if (field == 0) return {};
  return ExtendedReal::Make((x & kDoubleSignBit) != 0, field - kDoubleBias + kBias,
                            kTopBit | ((x & kFractionMask) << 11));
}

DoubleResult ExtendedToDouble(const ExtendedReal& x) {
  if (x.IsZero() || x.mantissa == 0) return {0};
  // Cut to 53 bits; one unit more when the first dropped bit is 1.
  int32_t e = x.Exponent() - kBias + kDoubleBias;
  uint64_t m = x.mantissa >> 11;
  if ((x.mantissa >> 10) & 1) {
    ++m;
    if (m >> 53) {
      m >>= 1;
      ++e;
    }
  }
  if (e >= kDoubleMaxField) return {0, kOverflow};
  if (e < 1) return {0};
  return {Pack(x.Negative() ? kDoubleSignBit : 0, e, m)};
}

ExtendedResult ExtendedAdd(const ExtendedReal& a, const ExtendedReal& b) {
  if (a.IsZero()) return {b};
  if (b.IsZero()) return {a};
  const ExtendedReal* big = &a;
  const ExtendedReal* small = &b;
  if (b.Exponent() > a.Exponent() || (b.Exponent() == a.Exponent() && b.mantissa > a.mantissa))
    std::swap(big, small);
  const int32_t shift = big->Exponent() - small->Exponent();
  // Both mantissas at bits 126-63, the smaller one shifted right; the bits it
  // loses are kept as a sticky bit 0, so the sum rounds correctly.
  const Uint128 x = Uint128{big->mantissa} << 63;
  Uint128 y = Uint128{small->mantissa} << 63;
  if (shift >= 127) {
    y = 1;
  } else if (shift > 0) {
    const bool lost = (y & ((Uint128{1} << shift) - 1)) != 0;
    y = (y >> shift) | Uint128{lost};
  }
  const bool same = big->Negative() == small->Negative();
  const Uint128 sum = same ? x + y : x - y;
  if (sum == 0) return {};
  // Bit 126 has the larger exponent, so bit 127 has one more.
  return NormaliseAndFinish(big->Negative(), big->Exponent() + 1, sum);
}

ExtendedResult ExtendedSubtract(const ExtendedReal& a, const ExtendedReal& b) {
  ExtendedReal flipped = b;
  flipped.signExponent ^= ExtendedReal::kSignBit;
  return ExtendedAdd(a, flipped);
}

ExtendedResult ExtendedMultiply(const ExtendedReal& a, const ExtendedReal& b) {
  if (a.IsZero() || b.IsZero()) return {};
  const Uint128 p = Uint128{a.mantissa} * b.mantissa;  // at least 2^126
  return NormaliseAndFinish(a.Negative() != b.Negative(), a.Exponent() + b.Exponent() - kBias + 1, p);
}

ExtendedResult ExtendedDivide(const ExtendedReal& a, const ExtendedReal& b) {
  if (b.IsZero()) return {{}, kDivideByZero};
  if (a.IsZero()) return {};
  const bool negative = a.Negative() != b.Negative();
  const Uint128 dividend = Uint128{a.mantissa} << 64;
  const Uint128 q = dividend / b.mantissa;  // between 2^63 and 2^65
  const Uint128 r = dividend % b.mantissa;
  const int32_t e = a.Exponent() - b.Exponent() + kBias;
  if (q >> 64) {
    // 65 quotient bits: the lowest and the remainder decide the rounding.
    Uint128 v = (q >> 1) << 64;
    v |= Uint128{(static_cast<uint64_t>(q) & 1)} << 63;
    if (r != 0) v |= 1;
    return RoundAndFinish(negative, e, v);
  }
  // 64 quotient bits: the remainder against half the divisor rounds.
  Uint128 v = q << 64;
  const Uint128 twice = r << 1;
  if (twice > b.mantissa) {
    v |= Uint128{kTopBit} | 1;
  } else if (twice == b.mantissa) {
    v |= kTopBit;
  } else if (r != 0) {
    v |= 1;
  }
  return RoundAndFinish(negative, e - 1, v);
}

ExtendedReal ExtendedRoundToInteger(const ExtendedReal& x) {
  if (x.IsZero()) return {};
  const int32_t e = x.Exponent() - kBias;
  if (e >= 63) return x;
  if (e < -1) return {};
  const size_t row = static_cast<size_t>(e + 1);
  // Half a unit added, then the fraction bits cleared: halves away from zero.
  const Uint128 sum = Uint128{x.mantissa} + kRoundTables.addend[row];
  if (sum >> 64) return ExtendedReal::Make(x.Negative(), x.Exponent() + 1, kTopBit);
  return ExtendedReal::Make(x.Negative(), x.Exponent(), static_cast<uint64_t>(sum) & kRoundTables.mask[row]);
}

int32_t ExtendedToLong(const ExtendedReal& x) {
  if (x.IsZero()) return 0;
  const int32_t e = x.Exponent() - kBias;
  if (e < 0 || e >= 31) return 0;
  // Shifted to the integer position; the last bit shifted out rounds.
  uint64_t n = x.mantissa >> (63 - e);
  n += (x.mantissa >> (62 - e)) & 1;
  if (n >= (uint64_t{1} << 31)) return x.Negative() && n == (uint64_t{1} << 31) ? INT32_MIN : 0;
  const auto v = static_cast<uint32_t>(n);
  return static_cast<int32_t>(x.Negative() ? 0u - v : v);
}

ExtendedReal LongToExtended(int32_t n) {
  if (n == 0) return {};
  const uint64_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  // The 32-bit magnitude at the top of the mantissa has the exponent 401Eh.
  uint64_t m = magnitude << 32;
  const int shift = std::countl_zero(m);
  return ExtendedReal::Make(n < 0, kBias + 31 - shift, m << shift);
}

ExtendedReal ExtendedSquareRoot(const ExtendedReal& x) {
  if (x.IsZero()) return {};
  // value = m * 2^(e-63); with N = m << s and e - 63 - s even, the root is
  // isqrt(N) * 2^((e-63-s)/2), and isqrt(N) has 64 bits for s = 63 or 64.
  const int32_t e = x.Exponent() - kBias;
  const int s = (e & 1) ? 64 : 63;
  Uint128 op = Uint128{x.mantissa} << s;
  Uint128 root = 0;
  Uint128 one = Uint128{1} << 126;
  while (one > op) one >>= 2;
  while (one != 0) {
    if (op >= root + one) {
      op -= root + one;
      root = (root >> 1) + one;
    } else {
      root >>= 1;
    }
    one >>= 2;
  }
  // op is now N - root^2; the exact root lies above root + 1/2 when op > root.
  auto m = static_cast<uint64_t>(root);
  int32_t re = (e - 63 - s) / 2 + 63;
  if (op > root) {
    ++m;
    if (m == 0) {
      m = kTopBit;
      ++re;
    }
  }
  return ExtendedReal::Make(false, re + kBias, m);
}

ExtendedResult ExtendedTimesTen(const ExtendedReal& x) {
  if (x.IsZero()) return {};
  // x * 10 = (x + x/4) * 8, formed exactly as m * 5 and rounded once.
  const Uint128 p = Uint128{x.mantissa} * 5;
  return NormaliseAndFinish(x.Negative(), x.Exponent() + 65, p);
}

int CompareExtended(const ExtendedReal& a, const ExtendedReal& b) {
  if (a.IsZero() && b.IsZero()) return 0;
  const bool negA = !a.IsZero() && a.Negative();
  const bool negB = !b.IsZero() && b.Negative();
  if (negA != negB) return negA ? -1 : 1;
  int magnitude = 0;
  if (a.IsZero()) {
    magnitude = -1;
  } else if (b.IsZero()) {
    magnitude = 1;
  } else if (a.Exponent() != b.Exponent()) {
    magnitude = a.Exponent() < b.Exponent() ? -1 : 1;
  } else if (a.mantissa != b.mantissa) {
    magnitude = a.mantissa < b.mantissa ? -1 : 1;
  }
  return negA ? -magnitude : magnitude;
}

}  // namespace soft

// The host path. Every soft routine rounds its exact result once to 64 bits,
// to nearest with ties to even, as the x87 does at 64-bit precision; the two
// differ only where the soft routines flush or refuse (zero, exponents near 0
// and 7FFFh, unnormal operands), and those cases stay soft.
namespace fast {

namespace {

#if ZEL_FAST_EXTENDED
// Precision 64 bits (bits 9-8 = 3), round to nearest (bits 11-10 = 0), all six
// exceptions masked.
constexpr uint16_t kControlMask = 0x0F3F;
constexpr uint16_t kControlWanted = 0x033F;

bool ControlWordFits() {
  uint16_t cw = 0;
  __asm__ volatile("fnstcw %[cw]" : [cw] "=m"(cw));
  return (cw & kControlMask) == kControlWanted;
}

// The host's result when it is one the soft routine gives too.
template <class F>
std::optional<ExtendedReal> Host(F f) {
  const ExtendedReal r = FromHost(f());
  if (!Fits(r)) return std::nullopt;
  return r;
}
#endif

}  // namespace

bool Available() {
#if ZEL_FAST_EXTENDED
  return ControlWordFits();
#else
  return false;
#endif
}

ExtendedResult ExtendedMultiply(const ExtendedReal& a, const ExtendedReal& b) {
#if ZEL_FAST_EXTENDED
  if (Fits(a) && Fits(b) && ControlWordFits())
    if (auto r = Host([&] { return ToHost(a) * ToHost(b); })) return {*r};
#endif
  return soft::ExtendedMultiply(a, b);
}

ExtendedResult ExtendedDivide(const ExtendedReal& a, const ExtendedReal& b) {
#if ZEL_FAST_EXTENDED
  if (Fits(a) && Fits(b) && ControlWordFits())
    if (auto r = Host([&] { return ToHost(a) / ToHost(b); })) return {*r};
#endif
  return soft::ExtendedDivide(a, b);
}

ExtendedResult ExtendedAdd(const ExtendedReal& a, const ExtendedReal& b) {
#if ZEL_FAST_EXTENDED
  if (Fits(a) && Fits(b) && ControlWordFits())
    if (auto r = Host([&] { return ToHost(a) + ToHost(b); })) return {*r};
#endif
  return soft::ExtendedAdd(a, b);
}

ExtendedResult ExtendedSubtract(const ExtendedReal& a, const ExtendedReal& b) {
#if ZEL_FAST_EXTENDED
  if (Fits(a) && Fits(b) && ControlWordFits())
    if (auto r = Host([&] { return ToHost(a) - ToHost(b); })) return {*r};
#endif
  return soft::ExtendedSubtract(a, b);
}

ExtendedReal ExtendedSquareRoot(const ExtendedReal& x) {
#if ZEL_FAST_EXTENDED
  // The soft routine takes the root of the magnitude.
  if (Fits(x) && ControlWordFits())
    if (auto r = Host([&] { return __builtin_sqrtl(__builtin_fabsl(ToHost(x))); })) return *r;
#endif
  return soft::ExtendedSquareRoot(x);
}

ExtendedResult ExtendedTimesTen(const ExtendedReal& x) {
#if ZEL_FAST_EXTENDED
  if (Fits(x) && ControlWordFits())
    if (auto r = Host([&] { return ToHost(x) * 10.0L; })) return {*r};
#endif
  return soft::ExtendedTimesTen(x);
}

}  // namespace fast

// The build-chosen entries.

namespace {

template <class T>
T Take(Interp& z, const FloatResult<T>& r) {
  if (r.error == x87::kCoprocessorError) z.engine.FloatingPointException();
  if (r.error != 0) RaiseError(z, r.error);
  return r.value;
}

template <class T>
FloatResult<T> Ok(T value) {
  return {value};
}

// The build's form is read from the build information itself, found once:
// no call per operation, and a later SetBuild still counts.
const BuildInfo& g_buildInfo = Build();
bool Uses87() { return g_buildInfo.uses87; }

}  // namespace

namespace entry_detail {

const bool& g_uses87 = g_buildInfo.uses87;

uint64_t Add(Interp& z, uint64_t a, uint64_t b) { return Take(z, Uses87() ? x87::Add(a, b) : soft::Add(a, b)); }
uint64_t Subtract(Interp& z, uint64_t a, uint64_t b) {
  return Take(z, Uses87() ? x87::Subtract(a, b) : soft::Subtract(a, b));
}
uint64_t Multiply(Interp& z, uint64_t a, uint64_t b) {
  return Take(z, Uses87() ? x87::Multiply(a, b) : soft::Multiply(a, b));
}
int32_t ToLong(Interp& z, uint64_t x) { return Take(z, Uses87() ? x87::DoubleToLong(x) : soft::DoubleToLong(x)); }

uint64_t Divide(Interp& z, uint64_t a, uint64_t b) { return Take(z, Uses87() ? x87::Divide(a, b) : soft::Divide(a, b)); }

}  // namespace entry_detail

bool DoubleHolds(Interp& z, Relation r, uint64_t a, uint64_t b) {
  return Take(z, Uses87() ? x87::Holds(r, a, b) : Ok(soft::Holds(r, a, b)));
}

ExtendedReal DoubleToExtended(Interp& z, uint64_t x) {
  return Take(z, Uses87() ? x87::DoubleToExtended(x) : Ok(soft::DoubleToExtended(x)));
}
uint64_t ExtendedToDouble(Interp& z, const ExtendedReal& x) {
  return Take(z, Uses87() ? x87::ExtendedToDouble(x) : soft::ExtendedToDouble(x));
}
ExtendedReal ExtendedMultiply(Interp& z, const ExtendedReal& a, const ExtendedReal& b) {
  return Take(z, Uses87() ? x87::ExtendedMultiply(a, b) : fast::ExtendedMultiply(a, b));
}
ExtendedReal ExtendedDivide(Interp& z, const ExtendedReal& a, const ExtendedReal& b) {
  return Take(z, Uses87() ? x87::ExtendedDivide(a, b) : fast::ExtendedDivide(a, b));
}
ExtendedReal ExtendedAdd(Interp& z, const ExtendedReal& a, const ExtendedReal& b) {
  return Take(z, Uses87() ? x87::ExtendedAdd(a, b) : fast::ExtendedAdd(a, b));
}
ExtendedReal ExtendedSubtract(Interp& z, const ExtendedReal& a, const ExtendedReal& b) {
  return Take(z, Uses87() ? x87::ExtendedSubtract(a, b) : fast::ExtendedSubtract(a, b));
}
ExtendedReal ExtendedRoundToInteger(Interp& z, const ExtendedReal& x) {
  return Take(z, Uses87() ? x87::ExtendedRoundToInteger(x) : Ok(soft::ExtendedRoundToInteger(x)));
}
int32_t ExtendedToLong(Interp& z, const ExtendedReal& x) {
  return Take(z, Uses87() ? x87::ExtendedToLong(x) : Ok(soft::ExtendedToLong(x)));
}
ExtendedReal LongToExtended(int32_t n) { return soft::LongToExtended(n); }
ExtendedReal ExtendedSquareRoot(Interp& z, const ExtendedReal& x) {
  return Take(z, Uses87() ? x87::ExtendedSquareRoot(x) : Ok(fast::ExtendedSquareRoot(x)));
}
ExtendedReal ExtendedTimesTen(Interp& z, const ExtendedReal& x) {
  return Take(z, Uses87() ? x87::ExtendedTimesTen(x) : fast::ExtendedTimesTen(x));
}

}  // namespace zel::engine
