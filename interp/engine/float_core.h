// The floating-point core: IEEE doubles computed in software on their bit
// patterns (plain and 386 builds), the 10-byte ExtendedReal form with its
// routines, and the build-chosen entries that raise the errors of each build.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

namespace zel {
class Interp;
}

namespace zel::engine {

// A double is handled as its IEEE bit pattern: sign bit 63, exponent field
// bits 62-52 (biased 3FFh), 52 fraction bits. An exponent field of 0 (zero
// and the subnormal numbers) counts as zero in every software operation.
inline constexpr uint64_t kDoubleSignBit = uint64_t{1} << 63;
inline constexpr uint64_t kDoubleOne = 0x3FF0000000000000;

// ExtendedReal: a 64-bit mantissa with an explicit top bit (four 16-bit words,
// least significant first), then a word with the sign in bit 15 and the
// exponent (biased 3FFFh) in bits 14-0. An exponent of 0 means zero.
struct ExtendedReal {
  static constexpr int32_t kBias = 0x3FFF;
  static constexpr uint16_t kSignBit = 0x8000;

  uint64_t mantissa = 0;
  uint16_t signExponent = 0;

  constexpr int32_t Exponent() const { return signExponent & 0x7FFF; }
  constexpr bool Negative() const { return (signExponent & kSignBit) != 0; }
  constexpr bool IsZero() const { return Exponent() == 0; }
  static constexpr ExtendedReal Make(bool negative, int32_t exponent, uint64_t mantissa) {
    return {mantissa, static_cast<uint16_t>((negative ? kSignBit : 0) | (exponent & 0x7FFF))};
  }

  // The 10-byte memory form (the same layout as a coprocessor's 80-bit real).
  std::array<uint8_t, 10> Bytes() const;
  static ExtendedReal FromBytes(const std::array<uint8_t, 10>& bytes);

  friend constexpr bool operator==(const ExtendedReal&, const ExtendedReal&) = default;
};

// The outcome of one operation: its value, or the error number it raises
// (1 division by zero, 2 overflow; 125 for a coprocessor exception). Callers
// that fold constants read the error instead of raising it.
template <class T>
struct FloatResult {
  T value{};
  int8_t error = 0;
  constexpr bool Ok() const { return error == 0; }
};
using DoubleResult = FloatResult<uint64_t>;
using LongResult = FloatResult<int32_t>;
using ExtendedResult = FloatResult<ExtendedReal>;
using ConditionResult = FloatResult<bool>;

// The six relations in the order of tokens 30-35.
enum class Relation : uint8_t { kGreaterEqual, kGreater, kLessEqual, kLess, kEqual, kNotEqual };

// The relation a double comparison token tests: 30-35 (a against b), 69-74 (a
// against an inline constant), 104, 49, 105-108 (a against 0).
std::optional<Relation> DoubleRelationOfToken(uint16_t token);

// The software operators of the plain and 386 builds, exactly as those builds
// compute: add, subtract and multiply truncate, divide rounds up when any of
// 16 guard bits is set, comparisons read the bits.
namespace soft {

DoubleResult Add(uint64_t a, uint64_t b);
DoubleResult Subtract(uint64_t a, uint64_t b);
DoubleResult Multiply(uint64_t a, uint64_t b);
DoubleResult Divide(uint64_t a, uint64_t b);
LongResult DoubleToLong(uint64_t x);
uint64_t LongToDouble(int32_t n);
// Signed-magnitude order of the bit patterns (-0 sorts before +0).
int CompareBits(uint64_t a, uint64_t b);
// = and <> take +0 and -0 as equal; the other four follow CompareBits.
bool Holds(Relation r, uint64_t a, uint64_t b);

// The 10-byte routines. Results of the four operations, the square root and
// TimesTen are rounded to 64 bits to nearest, ties to even; an exponent above
// 7FFEh raises 2, one below 1 gives 0.
ExtendedReal DoubleToExtended(uint64_t x);
DoubleResult ExtendedToDouble(const ExtendedReal& x);
ExtendedResult ExtendedMultiply(const ExtendedReal& a, const ExtendedReal& b);
ExtendedResult ExtendedDivide(const ExtendedReal& a, const ExtendedReal& b);
ExtendedResult ExtendedAdd(const ExtendedReal& a, const ExtendedReal& b);
ExtendedResult ExtendedSubtract(const ExtendedReal& a, const ExtendedReal& b);
ExtendedReal ExtendedRoundToInteger(const ExtendedReal& x);
int32_t ExtendedToLong(const ExtendedReal& x);
ExtendedReal LongToExtended(int32_t n);
// Square root of the magnitude (callers test the sign first).
ExtendedReal ExtendedSquareRoot(const ExtendedReal& x);
ExtendedResult ExtendedTimesTen(const ExtendedReal& x);
// -1, 0 or 1 as a is below, equal to or above b (all zeros are equal).
int CompareExtended(const ExtendedReal& a, const ExtendedReal& b);

}  // namespace soft

// The same 10-byte operations on the host's 80-bit long double where that is
// bit-identical to the soft routines: an x86-64 host whose x87 holds 64-bit
// precision, round to nearest and masked exceptions, operands and results
// normal (exponent 2-7FFDh, top bit set). Anything else (zeros, the range's
// edges, overflow, another control word) goes to the soft routine.
#if defined(__x86_64__) && __LDBL_MANT_DIG__ == 64 && __LDBL_MAX_EXP__ == 16384
#define ZEL_FAST_EXTENDED 1
#else
#define ZEL_FAST_EXTENDED 0
#endif

namespace fast {

// Whether the host path can be taken at all (the host's type and its x87's
// control word right now).
bool Available();
ExtendedResult ExtendedMultiply(const ExtendedReal& a, const ExtendedReal& b);
ExtendedResult ExtendedDivide(const ExtendedReal& a, const ExtendedReal& b);
ExtendedResult ExtendedAdd(const ExtendedReal& a, const ExtendedReal& b);
ExtendedResult ExtendedSubtract(const ExtendedReal& a, const ExtendedReal& b);
ExtendedReal ExtendedSquareRoot(const ExtendedReal& x);
ExtendedResult ExtendedTimesTen(const ExtendedReal& x);

#if ZEL_FAST_EXTENDED
// A normal value one step away from the range's edges: operands and results
// must all be such values for a host result to equal the soft routine's.
constexpr bool Fits(const ExtendedReal& x) {
  return x.Exponent() >= 2 && x.Exponent() <= 0x7FFD && (x.mantissa >> 63) != 0;
}
// The same ten bytes as the host's long double and back.
inline long double ToHost(const ExtendedReal& x) {
  long double v = 0;
  std::memcpy(&v, &x.mantissa, sizeof x.mantissa);
  std::memcpy(reinterpret_cast<unsigned char*>(&v) + sizeof x.mantissa, &x.signExponent, sizeof x.signExponent);
  return v;
}
inline ExtendedReal FromHost(long double v) {
  ExtendedReal x;
  std::memcpy(&x.mantissa, &v, sizeof x.mantissa);
  std::memcpy(&x.signExponent, reinterpret_cast<const unsigned char*>(&v) + sizeof x.mantissa, sizeof x.signExponent);
  return x;
}
#endif

}  // namespace fast

// The hot paths of the soft operators: the truncating sum and product, the
// rounded-up quotient, and the conversion to a long where the host's
// truncating one is the same.
namespace hot {

inline constexpr uint64_t kHiddenBit = uint64_t{1} << 52;
inline constexpr int32_t kMaxField = 0x7FF;

constexpr int32_t Field(uint64_t x) { return static_cast<int32_t>((x >> 52) & 0x7FF); }
[[gnu::always_inline]] inline double Host(uint64_t x) { return std::bit_cast<double>(x); }
[[gnu::always_inline]] inline uint64_t Bits(double x) { return std::bit_cast<uint64_t>(x); }

// a + b when neither is zero, the operand with the smaller exponent loses no
// bit in the alignment (its trailing zeros cover the exponent difference) and
// a sum of equal signs needs no carry out of the mantissa: the truncating sum
// is then exact, so the host's sum is the same bits. A field of 0 in the sum
// (cancelled, or below the range) is the soft 0; 7FFh is left to the rule.
// The frequent case of whole numbers, cheaper than the rule itself.
[[gnu::always_inline]] inline bool ExactSum(uint64_t a, uint64_t b, uint64_t& sum) {
  const int32_t ea = Field(a);
  const int32_t eb = Field(b);
  if (ea == 0 || eb == 0) return false;
  const int32_t d = ea - eb;
  const int za = std::countr_zero(a | kHiddenBit);
  const int zb = std::countr_zero(b | kHiddenBit);
  if (zb < d || za < -d) return false;
  const uint64_t s = Bits(Host(a) + Host(b));
  const int32_t es = Field(s);
  if ((es > ea && es > eb) || es == kMaxField) return false;
  sum = es == 0 ? 0 : s;
  return true;
}

// Below 2^31 in magnitude the host's truncating conversion is the soft one
// (a field of 0 gives 0 either way).
[[gnu::always_inline]] inline bool ExactLong(uint64_t x, int32_t& n) {
  if (Field(x) >= 0x3FF + 31) return false;
  n = static_cast<int32_t>(Host(x));
  return true;
}

// The truncating sum on the bit patterns (soft::Add's result, inline so that
// the engine's entries need no call): a zero operand gives the other;
// the smaller operand's bits shifted out in the alignment are lost; a carry
// drops the last bit; a difference is normalised, 0 below the range.
[[gnu::always_inline]] inline FloatResult<uint64_t> TruncatingSum(uint64_t a, uint64_t b) {
  constexpr uint64_t kFraction = kHiddenBit - 1;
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
  const uint64_t ma = (a & kFraction) | kHiddenBit;
  const uint64_t mb = ((b & kFraction) | kHiddenBit) >> shift;
  uint64_t sign = a & kDoubleSignBit;
  auto pack = [](uint64_t sg, int32_t e, uint64_t m) {
    return sg | (uint64_t{static_cast<uint32_t>(e)} << 52) | (m & kFraction);
  };
  if (((a ^ b) & kDoubleSignBit) == 0) {
    uint64_t m = ma + mb;
    int32_t e = ea;
    if (m >> 53) {
      m >>= 1;
      ++e;
      if (e >= kMaxField) return {0, 2};
    }
    return {pack(sign, e, m)};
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
  return {pack(sign, e, m << normalise)};
}

// The truncating product (soft::Multiply's result, inline): 0 for a zero
// operand or below the range, the 53-bit mantissas multiplied without the
// three least significant 16-bit partial products, cut to 53 bits; error 2
// beyond the range.
[[gnu::always_inline]] inline FloatResult<uint64_t> TruncatingProduct(uint64_t a, uint64_t b) {
  __extension__ typedef unsigned __int128 Wide;
  const int32_t ea = Field(a);
  const int32_t eb = Field(b);
  if (ea == 0 || eb == 0) return {0};
  // The mantissas with their hidden bit (formed by shifts, which keeps the
  // handlers that inline this from holding wide constants in registers).
  const uint64_t ma = ((a << 11) | kDoubleSignBit) >> 11;
  const uint64_t mb = ((b << 11) | kDoubleSignBit) >> 11;
  // a0*b0 + (a0*b1 + a1*b0) * 2^16 for the lowest 16-bit digits a0, a1, b0,
  // b1: the product of the low 32 bits without its a1*b1 * 2^32 (below 2^50).
  const uint64_t a1 = (a >> 16) & 0xFFFF, b1 = (b >> 16) & 0xFFFF;
  const uint64_t omitted = (a & 0xFFFFFFFF) * (b & 0xFFFFFFFF) - ((a1 * b1) << 32);
  const Wide p = Wide{ma} * mb - omitted;  // at least 2^104, below 2^106
  uint64_t m = static_cast<uint64_t>(p >> 52);
  const auto carry = static_cast<int32_t>(m >> 53);  // a 106-bit product: one bit more to drop
  m >>= carry;
  const int32_t e = ea + eb - 0x3FF + carry;
  if (e >= kMaxField) return {0, 2};
  if (e < 1) return {0};
  // m's hidden bit adds the one taken from the field.
  return {(((a ^ b) >> 63) << 63) | ((uint64_t{static_cast<uint32_t>(e - 1)} << 52) + m)};
}

// floor((hi * 2^64 + lo) / d) and its remainder, for hi < d (the quotient
// fits 64 bits): one divide instruction on an x86-64 host.
[[gnu::always_inline]] inline uint64_t DivideWide(uint64_t hi, uint64_t lo, uint64_t d, uint64_t& remainder) {
#if defined(__x86_64__)
  uint64_t q;
  __asm__("divq %[d]" : "=a"(q), "=d"(remainder) : "0"(lo), "1"(hi), [d] "rm"(d) : "cc");
  return q;
#else
  __extension__ typedef unsigned __int128 Wide;
  const Wide n = (Wide{hi} << 64) | lo;
  remainder = static_cast<uint64_t>(n % d);
  return static_cast<uint64_t>(n / d);
#endif
}

// The quotient with its round-up (the soft routine's result, from one wide
// division): error 1 for a divisor of field 0, a dividend of field 0 itself;
// the 53 kept bits are floor(ma * 2^k / mb) for the k that puts the leading
// one at bit 52, and the 16 guard bits below them, floor(rest * 2^16 / mb),
// are nonzero exactly when rest * 2^16 >= mb; then one unit more (a carry
// raises the exponent); error 2 beyond the range, 0 below it.
[[gnu::always_inline]] inline FloatResult<uint64_t> RoundedQuotient(uint64_t a, uint64_t b) {
  const int32_t eb = Field(b);
  if (eb == 0) [[unlikely]] return {0, 1};
  const int32_t ea = Field(a);
  if (ea == 0) [[unlikely]] return {a};
  const uint64_t ma = ((a << 11) | kDoubleSignBit) >> 11;
  const uint64_t mb = ((b << 11) | kDoubleSignBit) >> 11;
  const bool below = ma < mb;
  const int k = below ? 53 : 52;
  int32_t e = ea - eb + 0x3FF - (below ? 1 : 0);
  uint64_t rest = 0;
  uint64_t m = DivideWide(ma >> (64 - k), ma << k, mb, rest);  // 2^52 <= m < 2^53
  if (rest >= ((mb + 0xFFFF) >> 16)) {
    ++m;
    const auto carry = static_cast<int32_t>(m >> 53);
    m >>= carry;
    e += carry;
  }
  if (e >= kMaxField) [[unlikely]] return {0, 2};
  if (e < 1) [[unlikely]] return {0};
  // m's hidden bit adds the one taken from the field.
  return {(((a ^ b) >> 63) << 63) | ((uint64_t{static_cast<uint32_t>(e - 1)} << 52) + m)};
}

}  // namespace hot

// Approximate equality (token 651), the same in every build: both patterns
// rounded at bit 16, then their upper 48 bits compared.
bool ApproxEqual(uint64_t a, uint64_t b);

// The entries the engine calls: the running build's path (software, or the
// coprocessor in the 87 builds), raising its error through RaiseError.
// The four operators and the conversion to a long are inline: the plain
// builds' results come from the hot:: forms in place, the 87 builds and the
// errors go out of line.
namespace entry_detail {
extern const bool& g_uses87;
uint64_t Add(Interp& z, uint64_t a, uint64_t b);
uint64_t Subtract(Interp& z, uint64_t a, uint64_t b);
uint64_t Multiply(Interp& z, uint64_t a, uint64_t b);
int32_t ToLong(Interp& z, uint64_t x);
uint64_t Divide(Interp& z, uint64_t a, uint64_t b);
}  // namespace entry_detail

// The plain builds' operators without any call: true with the result, false
// where the entry must run instead (an error to raise, or an 87 build).
namespace hot {
[[gnu::always_inline]] inline bool Add(uint64_t a, uint64_t b, uint64_t& r) {
  if (entry_detail::g_uses87) [[unlikely]] return false;
  if (ExactSum(a, b, r)) return true;
  const FloatResult<uint64_t> t = TruncatingSum(a, b);
  r = t.value;
  return t.Ok();
}
[[gnu::always_inline]] inline bool Subtract(uint64_t a, uint64_t b, uint64_t& r) {
  if (entry_detail::g_uses87) [[unlikely]] return false;
  // A zero subtrahend leaves a as it is, so that 0 - 0 is +0, not -0.
  if (Field(b) == 0) {
    r = a;
    return true;
  }
  if (ExactSum(a, b ^ kDoubleSignBit, r)) return true;
  const FloatResult<uint64_t> t = TruncatingSum(a, b ^ kDoubleSignBit);
  r = t.value;
  return t.Ok();
}
[[gnu::always_inline]] inline bool Multiply(uint64_t a, uint64_t b, uint64_t& r) {
  if (entry_detail::g_uses87) [[unlikely]] return false;
  const FloatResult<uint64_t> t = TruncatingProduct(a, b);
  r = t.value;
  return t.Ok();
}
[[gnu::always_inline]] inline bool Divide(uint64_t a, uint64_t b, uint64_t& r) {
  if (entry_detail::g_uses87) [[unlikely]] return false;
  const FloatResult<uint64_t> t = RoundedQuotient(a, b);
  r = t.value;
  return t.Ok();
}
}  // namespace hot

[[gnu::always_inline]] inline uint64_t DoubleAdd(Interp& z, uint64_t a, uint64_t b) {
  uint64_t r;
  if (hot::Add(a, b, r)) [[likely]] return r;
  return entry_detail::Add(z, a, b);
}
[[gnu::always_inline]] inline uint64_t DoubleSubtract(Interp& z, uint64_t a, uint64_t b) {
  uint64_t r;
  if (hot::Subtract(a, b, r)) [[likely]] return r;
  return entry_detail::Subtract(z, a, b);
}
[[gnu::always_inline]] inline uint64_t DoubleMultiply(Interp& z, uint64_t a, uint64_t b) {
  uint64_t r;
  if (hot::Multiply(a, b, r)) [[likely]] return r;
  return entry_detail::Multiply(z, a, b);
}
[[gnu::always_inline]] inline int32_t DoubleToLong(Interp& z, uint64_t x) {
  int32_t n;
  if (!entry_detail::g_uses87 && hot::ExactLong(x, n)) [[likely]] return n;
  return entry_detail::ToLong(z, x);
}
[[gnu::always_inline]] inline uint64_t DoubleDivide(Interp& z, uint64_t a, uint64_t b) {
  uint64_t r;
  if (hot::Divide(a, b, r)) [[likely]] return r;
  return entry_detail::Divide(z, a, b);
}
// Exact in every build: every long has a double, which the host's own
// conversion gives bit for bit (0 becomes +0).
inline uint64_t LongToDouble(int32_t n) { return std::bit_cast<uint64_t>(static_cast<double>(n)); }
bool DoubleHolds(Interp& z, Relation r, uint64_t a, uint64_t b);

ExtendedReal DoubleToExtended(Interp& z, uint64_t x);
uint64_t ExtendedToDouble(Interp& z, const ExtendedReal& x);
ExtendedReal ExtendedMultiply(Interp& z, const ExtendedReal& a, const ExtendedReal& b);
ExtendedReal ExtendedDivide(Interp& z, const ExtendedReal& a, const ExtendedReal& b);
ExtendedReal ExtendedAdd(Interp& z, const ExtendedReal& a, const ExtendedReal& b);
ExtendedReal ExtendedSubtract(Interp& z, const ExtendedReal& a, const ExtendedReal& b);
ExtendedReal ExtendedRoundToInteger(Interp& z, const ExtendedReal& x);
int32_t ExtendedToLong(Interp& z, const ExtendedReal& x);
ExtendedReal LongToExtended(int32_t n);  // exact in every build
ExtendedReal ExtendedSquareRoot(Interp& z, const ExtendedReal& x);
ExtendedReal ExtendedTimesTen(Interp& z, const ExtendedReal& x);

}  // namespace zel::engine
