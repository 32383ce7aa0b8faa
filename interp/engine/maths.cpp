// The mathematical functions and numeric operators on doubles: approximations
// evaluated with 64-bit mantissas on ExtendedReal, the power forms, the
// rounding functions on the double's bits, MOD/DIV on doubles, FACT, COMBIN,
// PERMUT, the table-driven SINQ/COSQ and ROUND(x, n), and their handlers.
#include "interp/engine/maths.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <optional>

#include "interp/build_info.h"
#include "interp/engine/engine.h"
#include "interp/engine/errors.h"
#include "interp/engine/float_x87.h"
#include "interp/interp.h"

namespace zel::engine {

namespace {

constexpr int kOverflow = 2;
constexpr int kRangeError = 3;
constexpr int kNegativeSquareRoot = 4;

// --- double bits ----------------------------------------------------------------------------

constexpr uint64_t kFractionMask = (uint64_t{1} << 52) - 1;
constexpr uint64_t kUnitOfExponent = uint64_t{1} << 52;
constexpr uint64_t kHiddenBit = uint64_t{1} << 52;
constexpr int32_t kDoubleBias = 0x3FF;
constexpr uint64_t kDoubleHalf = 0x3FE0000000000000;
constexpr uint64_t kDoubleMinusHalf = 0xBFE0000000000000;
constexpr uint64_t kDoubleMinusOne = 0xBFF0000000000000;
constexpr uint64_t kDoublePi = 0x400921FB54442D18;
constexpr uint64_t kDegreesPerRadian = 0x404CA5DC1A63C1F8;  // 57.295779513082321
constexpr uint64_t kRadiansPerDegree = 0x3F91DF46A2529D39;  // 0.017453292519943295

constexpr int32_t Field(uint64_t x) { return static_cast<int32_t>((x >> 52) & 0x7FF); }
constexpr bool SignOf(uint64_t x) { return (x & kDoubleSignBit) != 0; }
// Unary minus: the sign flips unless the top 16 bits are 0.
constexpr uint64_t Negated(uint64_t x) { return (x >> 48) != 0 ? x ^ kDoubleSignBit : x; }

// --- ExtendedReal constants -------------------------------------------------------------------

constexpr ExtendedReal X(uint64_t mantissa, uint16_t signExponent) { return {mantissa, signExponent}; }

constexpr uint16_t kSmallExponent = 0x3FE5;  // 2^-26: smaller arguments come back unchanged

constexpr ExtendedReal kZero{};
constexpr ExtendedReal kOne = X(0x8000000000000000, 0x3FFF);
constexpr ExtendedReal kHalf = X(0x8000000000000000, 0x3FFE);
constexpr ExtendedReal kTwo = X(0x8000000000000000, 0x4000);
constexpr ExtendedReal kMinusTwo = X(0x8000000000000000, 0xC000);
constexpr ExtendedReal kOneOverPi = X(0xA2F9836E4E44152A, 0x3FFD);
constexpr ExtendedReal kTwoOverPi = X(0xA2F9836E4E44152A, 0x3FFE);
constexpr ExtendedReal kPi = X(0xC90FDAA22168C235, 0x4000);
constexpr ExtendedReal kHalfPi = X(0xC90FDAA22168C235, 0x3FFF);
constexpr ExtendedReal kSixthPi = X(0x860A91C16B9B2C23, 0x3FFE);
constexpr ExtendedReal kThirdPi = X(0x860A91C16B9B2C23, 0x3FFF);
constexpr ExtendedReal kOneOverLn2 = X(0xB8AA3B295C17F0BC, 0x3FFF);
constexpr ExtendedReal kLn2 = X(0xB17217F7D1CF79AC, 0x3FFE);
constexpr ExtendedReal kLogC1 = X(0xB180000000000000, 0x3FFE);  // 0.693359375
constexpr ExtendedReal kLogC2 = X(0xDE8082E308654291, 0xBFF2);  // -2.1219444005469058E-4
constexpr ExtendedReal kLog10E = X(0xDE5BD8A937287195, 0x3FFD);
constexpr ExtendedReal kTanhLn3Half = X(0x8C9F53D5681854BB, 0x3FFE);  // ln(3)/2
constexpr ExtendedReal kTanhLimit = X(0x95B84438F2986BFB, 0x4003);    // 18.714973874
constexpr ExtendedReal kTwoMinusSqrt3 = X(0x8930A2F4F66AB18A, 0x3FFD);
constexpr ExtendedReal kSqrt3 = X(0xDDB3D742C265539E, 0x3FFF);
constexpr uint64_t kSqrt2Mantissa = 0xB504F333F9DE6484;

// Coefficients, lowest index first (each Horner evaluation starts at the
// highest).
// r1 ... r7: -0.16666666666665966, 0.0083333333332759200, -1.9841269823222507E-4,
// 2.7557316421292644E-6, -2.5051870883470577E-8, 1.6047844632381690E-10, -7.3706627750711410E-13
constexpr ExtendedReal kSineR[] = {X(0xAAAAAAAAAAA2C722, 0xBFFC), X(0x88888888847E4444, 0x3FF8),
                                   X(0xD00D00CCE0393703, 0xBFF2), X(0xB8EF1BEF28179896, 0x3FEC),
                                   X(0xD731A58C05FED72D, 0xBFE5), X(0xB072AABCAE969EBC, 0x3FDE),
                                   X(0xCF7738FC8D977508, 0xBFD6)};
// p1, p2, p3: -0.12828347040957438, 0.0028059182411699890, -7.4836349666120650E-6
constexpr ExtendedReal kTanP[] = {X(0x835CBDF81B244E92, 0xBFFC), X(0xB7E37F14C153D6FE, 0x3FF6),
                                  X(0xFB1BEF53E059605D, 0xBFED)};
// q0 ... q3: 1.0, -0.46161680374290487, 0.023344852822068730, -2.0844804422038708E-4
constexpr ExtendedReal kTanQ[] = {X(0x8000000000000000, 0x3FFF), X(0xEC5909A6B83B382F, 0xBFFD),
                                  X(0xBF3DB46CD2AF9BD9, 0x3FF9), X(0xDA92D886850B3EBA, 0xBFF2)};
// p1 ... p5: -27.368494524164255, 57.208227877891730, -39.688862997504880, 10.152522233806463,
// -0.69674573447350650
constexpr ExtendedReal kAsinP[] = {X(0xDAF2AD41D0530F87, 0xC003), X(0xE4D539B056A45018, 0x4004),
                                   X(0x9EC1654D36D4FB1F, 0xC004), X(0xA270BB2761C9366F, 0x4002),
                                   X(0xB25DEDAF30F326C2, 0xBFFE)};
// q0 ... q4: -164.21096714498560, 417.14430248260413, -381.86303361750150, 150.95270841030606,
// -23.823859153670238
constexpr ExtendedReal kAsinQ[] = {X(0xA43601F15C3E5F59, 0xC006), X(0xD0927880F5C217AB, 0x4007),
                                   X(0xBEEE77E2B5423DF5, 0xC007), X(0x96F3E4B2C8E38057, 0x4006),
                                   X(0xBE974377CC30F808, 0xC003)};
// p0, p1, p2: -4.2743267202624110, -4.2744498536793030, -0.79439129540833630
constexpr ExtendedReal kAtanP[] = {X(0x88C748D47E4598F3, 0xC001), X(0x88C84B0F3E3A1848, 0xC001),
                                   X(0xCB5D3A5A01814F88, 0xBFFE)};
// q0, q1, q2: 12.822980160791984, 20.517137656421845, 9.1978936483503980
constexpr ExtendedReal kAtanQ[] = {X(0xCD2AED3EBDBBFA06, 0x4002), X(0xA42319114EE5305D, 0x4003),
                                   X(0x932A9287BC047067, 0x4002)};
// p0, p1, p2: 0.25, 0.0069436000151179290, 1.6520330026827912E-5
constexpr ExtendedReal kExpP[] = {X(0x8000000000000000, 0x3FFD), X(0xE387237D9FB700E5, 0x3FF7),
                                  X(0x8A95237AC6E0DF2C, 0x3FEF)};
// q0, q1, q2: 0.5, 0.055553866696900120, 4.9586288490544130E-4
constexpr ExtendedReal kExpQ[] = {X(0x8000000000000000, 0x3FFE), X(0xE38C738A128D9680, 0x3FFA),
                                  X(0x81FCCB7EF1C04B1C, 0x3FF4)};
// a0, a1, a2: -64.124943423745580, 16.383943563021536, -0.78956112887491260
constexpr ExtendedReal kLogA[] = {X(0x803FF8959DACD182, 0xC005), X(0x83125100B57F690A, 0x4003),
                                  X(0xCA20AD9AB5E948E1, 0xBFFE)};
// b0, b1, b2: -769.49932108494870, 312.03222091924533, -35.667977739034650
constexpr ExtendedReal kLogB[] = {X(0xC05FF4E06C83B4B4, 0xC008), X(0x9C041FD0A933EF98, 0x4007),
                                  X(0x8EAC025B3E707B0A, 0xC004)};
// p0 ... p3: -351812.83430177120, -11563.521196851769, -163.75798202630750, -0.78966127417357100
constexpr ExtendedReal kSinhP[] = {X(0xABC89AB299A0C990, 0xC011), X(0xB4AE15B4A0A4810A, 0xC00C),
                                   X(0xA3C20B1C2DF24F68, 0xC006), X(0xCA273DC37E40D6EB, 0xBFFE)};
// q0, q1, q2: -2110877.0058106272, 36162.723109421840, -277.73523119650700
constexpr ExtendedReal kSinhQ[] = {X(0x80D67405F338972C, 0xC014), X(0x8D42B91DB2F63B76, 0x400E),
                                   X(0x8ADE1C0E4BFF8DC9, 0xC007)};
// p0, p1, p2: -1613.4119023996227, -99.225929672236080, -0.96437492777225480
constexpr ExtendedReal kTanhP[] = {X(0xC9AD2E4DF0F0BFDA, 0xC009), X(0xC673AD0DD2E66186, 0xC005),
                                   X(0xF6E14677DD3BFB62, 0xBFFE)};
// q0, q1, q2: 4840.2357071988690, 2233.7720718962314, 112.74474380534949
constexpr ExtendedReal kTanhQ[] = {X(0x9741E2BA74B497CE, 0x400B), X(0x8B9C5A680F8797D5, 0x400A),
                                   X(0xE17D4F0F5FBFD20C, 0x4005)};

// QuickSineTable: entry k = sin(k degrees) x 2^31, rounded.
constexpr uint32_t kQuickSineTable[91] = {
    0x00000000, 0x023BE165, 0x04779632, 0x06B2F1D2, 0x08EDC7B7, 0x0B27EB5C, 0x0D61304E, 0x0F996A26,
    0x11D06C97, 0x14060B68, 0x163A1A7E, 0x186C6DDD, 0x1A9CD9AC, 0x1CCB3237, 0x1EF74BF3, 0x2120FB83,
    0x234815BA, 0x256C6F9F, 0x278DDE6E, 0x29AC37A0, 0x2BC750E9, 0x2DDF0040, 0x2FF31BDE, 0x32037A45,
    0x340FF242, 0x36185AEE, 0x381C8BB5, 0x3A1C5C57, 0x3C17A4E8, 0x3E0E3DDC, 0x40000000, 0x41ECC484,
    0x43D464FB, 0x45B6BB5E, 0x4793A210, 0x496AF3E2, 0x4B3C8C12, 0x4D084651, 0x4ECDFEC7, 0x508D9211,
    0x5246DD49, 0x53F9BE05, 0x55A6125C, 0x574BB8E6, 0x58EA90C4, 0x5A82799A, 0x5C13539B, 0x5D9CFF83,
    0x5F1F5EA1, 0x609A52D3, 0x620DBE8B, 0x637984D4, 0x64DD8950, 0x6639B03B, 0x678DDE6E, 0x68D9F964,
    0x6A1DE737, 0x6B598EA3, 0x6C8CD70B, 0x6DB7A87A, 0x6ED9EBA1, 0x6FF389DF, 0x71046D3E, 0x720C8075,
    0x730BAEED, 0x7401E4C1, 0x74EF0EBC, 0x75D31A61, 0x76ADF5E6, 0x777F903C, 0x7847D909, 0x7906C0B0,
    0x79BC384D, 0x7A6831BA, 0x7B0A9F8D, 0x7BA3751D, 0x7C32A67E, 0x7CB82885, 0x7D33F0CA, 0x7DA5F5A5,
    0x7E0E2E32, 0x7E6C9251, 0x7EC11AA5, 0x7F0BC097, 0x7F4C7E54, 0x7F834ED0, 0x7FB02DC6, 0x7FD317B4,
    0x7FEC09E3, 0x7FFB0260, 0x80000000,
};

// PowersOfTen: 1, 10, ... 1E19 (all exact doubles).
constexpr uint64_t kPowersOfTen[20] = {
    0x3FF0000000000000, 0x4024000000000000, 0x4059000000000000, 0x408F400000000000, 0x40C3880000000000,
    0x40F86A0000000000, 0x412E848000000000, 0x416312D000000000, 0x4197D78400000000, 0x41CDCD6500000000,
    0x4202A05F20000000, 0x42374876E8000000, 0x426D1A94A2000000, 0x42A2309CE5400000, 0x42D6BCC41E900000,
    0x430C6BF526340000, 0x4341C37937E08000, 0x4376345785D8A000, 0x43ABC16D674EC800, 0x43E158E460913D00,
};

// --- the 10-byte operations of the running build -------------------------------------------------

// The build's form, read from the build information found once (a later
// SetBuild still counts).
const BuildInfo& g_buildInfo = Build();
bool Uses87() { return g_buildInfo.uses87; }

template <class T>
T Take(Interp& z, const FloatResult<T>& r) {
  if (r.error == x87::kCoprocessorError) z.engine.FloatingPointException();
  if (r.error != 0) RaiseError(z, r.error);
  return r.value;
}

ExtendedReal Mul(Interp& z, const ExtendedReal& a, const ExtendedReal& b) { return ExtendedMultiply(z, a, b); }
ExtendedReal Div(Interp& z, const ExtendedReal& a, const ExtendedReal& b) { return ExtendedDivide(z, a, b); }
ExtendedReal Add(Interp& z, const ExtendedReal& a, const ExtendedReal& b) { return ExtendedAdd(z, a, b); }
ExtendedReal Sub(Interp& z, const ExtendedReal& a, const ExtendedReal& b) { return ExtendedSubtract(z, a, b); }

constexpr ExtendedReal Abs(ExtendedReal x) {
  x.signExponent &= 0x7FFF;
  return x;
}
constexpr ExtendedReal Neg(ExtendedReal x) {
  if (!x.IsZero()) x.signExponent ^= ExtendedReal::kSignBit;
  return x;
}
constexpr ExtendedReal WithSign(ExtendedReal x, bool negative) { return negative ? Neg(x) : x; }
constexpr bool IsSmall(const ExtendedReal& x) { return x.Exponent() < kSmallExponent; }

// Whether an integral ExtendedReal is odd: its units bit.
constexpr bool IsOdd(const ExtendedReal& n) {
  if (n.IsZero()) return false;
  const int32_t e = n.Exponent() - ExtendedReal::kBias;
  if (e < 0 || e > 63) return false;
  return ((n.mantissa >> (63 - e)) & 1) != 0;
}

// c[n-1]*t^(n-1) + ... + c[0], by Horner from the highest coefficient.
template <size_t N>
ExtendedReal Poly(Interp& z, const ExtendedReal& t, const ExtendedReal (&c)[N]) {
  ExtendedReal p = c[N - 1];
  for (size_t i = N - 1; i-- > 0;) p = Add(z, Mul(z, p, t), c[i]);
  return p;
}
// t^N + c[N-1]*t^(N-1) + ... + c[0].
template <size_t N>
ExtendedReal Monic(Interp& z, const ExtendedReal& t, const ExtendedReal (&c)[N]) {
  ExtendedReal p = Add(z, t, c[N - 1]);
  for (size_t i = N - 1; i-- > 0;) p = Add(z, Mul(z, p, t), c[i]);
  return p;
}
// x + x*g*p/q, evaluated left to right.
ExtendedReal PlusRational(Interp& z, const ExtendedReal& x, const ExtendedReal& g, const ExtendedReal& p,
                          const ExtendedReal& q) {
  return Add(z, x, Div(z, Mul(z, Mul(z, x, g), p), q));
}

using maths::NarrowBits;
using maths::WidenBits;

inline ExtendedReal In(Interp& z, uint64_t x) {
  if (!Uses87()) return WidenBits(x);
  return DoubleToExtended(z, x);
}
inline uint64_t Out(Interp& z, const ExtendedReal& x) {
  if (!Uses87()) {
    const DoubleResult r = NarrowBits(x);
    if (r.Ok()) return r.value;
  }
  return ExtendedToDouble(z, x);
}

// The exponential's conversion: beyond the double range 2 in every build,
// below it 0.
uint64_t OutOfExponential(Interp& z, const ExtendedReal& x) {
  if (x.IsZero()) return 0;
  const int32_t e = x.Exponent() - ExtendedReal::kBias;
  if (e > 1023) RaiseError(z, kOverflow);
  if (e < -1022) return 0;
  const DoubleResult r = Uses87() ? x87::ExtendedToDouble(x) : soft::ExtendedToDouble(x);
  if (!r.Ok()) RaiseError(z, kOverflow);
  return r.value;
}

// --- sine, cosine, tangent -----------------------------------------------------------------------

// The 10-byte sine: n = round(|x|/pi), r = |x| - n*pi, then the odd series
// in r; the sign flips for an odd n.
uint64_t SineOf(Interp& z, const ExtendedReal& x) {
  bool negative = x.Negative();
  const ExtendedReal a = Abs(x);
  const ExtendedReal n = ExtendedRoundToInteger(z, Mul(z, a, kOneOverPi));
  const ExtendedReal r = Sub(z, a, Mul(z, n, kPi));
  if (IsOdd(n)) negative = !negative;
  ExtendedReal s = r;
  if (!IsSmall(r)) {
    const ExtendedReal t = Mul(z, r, r);
    s = Add(z, r, Mul(z, Mul(z, r, t), Poly(z, t, kSineR)));
  }
  return Out(z, WithSign(s, negative));
}

// The ordinary ways of SIN, COS and SQR, kept out of line so that the host
// paths stay short.
[[gnu::noinline]] uint64_t SineOfDouble(Interp& z, uint64_t x) { return SineOf(z, In(z, x)); }
[[gnu::noinline]] uint64_t CosineOfDouble(Interp& z, uint64_t x) { return SineOf(z, Add(z, In(z, x), kHalfPi)); }
[[gnu::noinline]] uint64_t SquareRootOf(Interp& z, uint64_t x) { return Out(z, ExtendedSquareRoot(z, In(z, x))); }

#if ZEL_FAST_EXTENDED
// The 10-byte steps on the host's long double: one host operation for each
// soft one, in the same order. The x87 at 64-bit precision with round to
// nearest rounds each exact result to 64 bits, ties to even, as the soft
// routines do; the two differ only where the soft routines flush or refuse
// (zero, exponents near 0 and 7FFFh, unnormal values). So every operand and
// result must be a normal value away from those edges: where the ranges
// below do not show it, the step is checked, and a failed check returns
// empty (the caller then takes the ordinary way, which also raises any
// error).
namespace host {

using fast::Fits;
inline long double In(const ExtendedReal& x) { return fast::ToHost(x); }
inline ExtendedReal Out(long double v) { return fast::FromHost(v); }

// The constants as host values, formed once from the same ten bytes.
template <size_t N>
struct HostTable {
  long double v[N];
};
template <size_t N>
HostTable<N> ToHostTable(const ExtendedReal (&c)[N]) {
  HostTable<N> t{};
  for (size_t i = 0; i < N; ++i) t.v[i] = In(c[i]);
  return t;
}
const HostTable<std::size(kSineR)> kHostSineR = ToHostTable(kSineR);
const long double kHostOneOverPi = In(kOneOverPi);
const long double kHostPi = In(kPi);
const long double kHostHalfPi = In(kHalfPi);

// The x87 holds 64-bit precision, round to nearest, all exceptions masked.
constexpr uint16_t kControlMask = 0x0F3F;
constexpr uint16_t kControlWanted = 0x033F;
inline bool Open() {
  uint16_t cw = 0;
  __asm__ volatile("fnstcw %[cw]" : [cw] "=m"(cw));
  return (cw & kControlMask) == kControlWanted;
}

// A double the soft widening turns into a normal value (field 1 to 7FEh,
// exponent 3C01h-43FEh); the host's widening of it is exact and the same.
constexpr bool Widens(uint64_t x) { return Field(x) != 0 && Field(x) != 0x7FF; }
inline long double Widen(uint64_t x) { return static_cast<long double>(std::bit_cast<double>(x)); }

// The conversion back, empty where it would raise.
inline std::optional<uint64_t> Narrow(const ExtendedReal& x) {
  const DoubleResult r = NarrowBits(x);
  if (!r.Ok()) return std::nullopt;
  return r.value;
}

// soft::ExtendedRoundToInteger: half a unit of the units position added to
// the mantissa, then the fraction bits cleared (halves away from zero).
inline ExtendedReal RoundHalfAway(const ExtendedReal& x) {
  if (x.IsZero()) return {};
  const int32_t e = x.Exponent() - ExtendedReal::kBias;
  if (e >= 63) return x;
  if (e < -1) return {};
  const int fractionBits = 63 - e;  // 1 to 64
  const uint64_t half = uint64_t{1} << (fractionBits - 1);
  const uint64_t sum = x.mantissa + half;
  if (sum < half) return ExtendedReal::Make(x.Negative(), x.Exponent() + 1, uint64_t{1} << 63);  // carried out
  const uint64_t mask = fractionBits == 64 ? 0 : ~((uint64_t{1} << fractionBits) - 1);
  return ExtendedReal::Make(x.Negative(), x.Exponent(), sum & mask);
}

// Accumulates whether every result stayed in range. A result of the x87's
// arithmetic is zero or subnormal (exponent 0), normal (top bit set), or
// infinite or NaN (exponent 7FFFh), never unnormal, so it Fits exactly when
// its exponent lies within 2-7FFDh: only the sign and exponent word is read.
struct Chain {
  bool ok = true;
  long double Check(long double v) {
    uint16_t signExponent = 0;
    std::memcpy(&signExponent, reinterpret_cast<const unsigned char*>(&v) + 8, sizeof signExponent);
    ok &= static_cast<uint16_t>((signExponent & 0x7FFF) - 2) < 0x7FFC;
    return v;
  }
  long double Mul(long double a, long double b) { return Check(a * b); }
  long double Div(long double a, long double b) { return Check(a / b); }
  long double Add(long double a, long double b) { return Check(a + b); }
  long double Sub(long double a, long double b) { return Check(a - b); }
  template <size_t N>
  long double Poly(long double t, const ExtendedReal (&c)[N]) {
    long double p = In(c[N - 1]);
    for (size_t i = N - 1; i-- > 0;) p = Add(Mul(p, t), In(c[i]));
    return p;
  }
  template <size_t N>
  long double Monic(long double t, const ExtendedReal (&c)[N]) {
    long double p = Add(t, In(c[N - 1]));
    for (size_t i = N - 1; i-- > 0;) p = Add(Mul(p, t), In(c[i]));
    return p;
  }
  long double PlusRational(long double x, long double g, long double p, long double q) {
    return Add(x, Div(Mul(Mul(x, g), p), q));
  }
};

// The exponents a value handed to SineOfMagnitude may have.
constexpr int32_t kLowestArgument = 0x3C01;
constexpr int32_t kHighestArgument = 0x43FE;
constexpr bool Reducible(const ExtendedReal& x) {
  return (x.mantissa >> 63) != 0 && x.Exponent() >= kLowestArgument && x.Exponent() <= kHighestArgument;
}

// NarrowBits for a normal value whose exponent lies within 3C01h-43FDh (so
// the double's field is 1-7FEh even after the round-up), with the sign
// flipped when flip is set: the mantissa's top bit lands on the field's
// lowest bit, so a carry of the round-up renormalises by itself.
[[gnu::always_inline]] inline uint64_t NarrowInRange(const ExtendedReal& x, bool flip) {
  const uint64_t m = (x.mantissa >> 11) + ((x.mantissa >> 10) & 1);  // at most 2^53
  const uint64_t field = static_cast<uint64_t>((x.signExponent & 0x7FFF) - (ExtendedReal::kBias - 0x3FF) - 1);
  const uint64_t sign = static_cast<uint64_t>((x.signExponent >> 15) ^ (flip ? 1 : 0)) << 63;
  return sign | ((field << 52) + m);
}

// SineOf for the magnitude a (a's exponent 3C01h-43FEh, so a/pi's lies within
// 3BFEh-43FEh and needs no check), negative the argument's sign.
[[gnu::always_inline]] inline std::optional<uint64_t> SineOfMagnitude(long double a, bool negative) {
  const ExtendedReal q = Out(a * kHostOneOverPi);
  long double r = a;  // n = 0: a - 0 x pi is a itself
  const int32_t units = q.Exponent() - ExtendedReal::kBias;
  if (units <= 61) [[likely]] {
    // RoundHalfAway(q) as an integer: the units of q plus its first fraction
    // bit (1 from 0.5 up to 1, 0 below 0.5); below 2^62, so the host's
    // conversion of it is exact.
    uint64_t n = units == -1 ? 1 : 0;
    if (units >= 0) n = (q.mantissa >> (63 - units)) + ((q.mantissa >> (62 - units)) & 1);
    if (n != 0) {
      r = a - static_cast<long double>(static_cast<int64_t>(n)) * kHostPi;
      if (n & 1) negative = !negative;
    }
  } else {
    const ExtendedReal n = RoundHalfAway(q);
    // n is an integer of at least 2^62 below 2^1023 (or a/pi itself), so n
    // and n*pi are normal and within range.
    r = a - In(n) * kHostPi;
    if (IsOdd(n)) negative = !negative;
  }
  const ExtendedReal rx = Out(r);
  // One test for the usual case, a normal r with 2^-26 <= |r| < 2 (which
  // also Fits and is not small).
  constexpr auto kUsualExponents = static_cast<uint16_t>(ExtendedReal::kBias - kSmallExponent);
  if (static_cast<uint16_t>(rx.Exponent() - kSmallExponent) <= kUsualExponents && (rx.mantissa >> 63) != 0)
      [[likely]] {
    // 2^-26 <= |r| < 2, so t < 4: each Horner step changes its coefficient
    // by less than a fifth and the last step r by less than 0.8 of itself, so
    // every step stays a normal value far from the range's edges and needs
    // no check, and the result's exponent lies within 3FE0h-4000h.
    const long double t = r * r;
    const long double* c = kHostSineR.v;
    static_assert(std::size(kSineR) == 7);  // the steps written out, so that t stays in a register
    long double p = c[6];
    p = p * t + c[5];
    p = p * t + c[4];
    p = p * t + c[3];
    p = p * t + c[2];
    p = p * t + c[1];
    p = p * t + c[0];
    return NarrowInRange(Out(r + (r * t) * p), negative);
  }
  // An exact cancellation leaves 0, which the soft routines return as +0.
  if (rx.IsZero()) return 0;
  if (!Fits(rx)) return std::nullopt;
  if (IsSmall(rx)) return Narrow(WithSign(rx, negative));
  Chain c;
  const long double t = c.Mul(r, r);
  const long double s = c.Add(r, c.Mul(c.Mul(r, t), c.Poly(t, kSineR)));
  if (!c.ok) return std::nullopt;
  return Narrow(WithSign(Out(s), negative));
}

std::optional<uint64_t> Sine(uint64_t x) {
  if (!Widens(x) || !Open()) return std::nullopt;
  return SineOfMagnitude(__builtin_fabsl(Widen(x)), SignOf(x));
}

// COS x = SIN(x + pi/2): the sum checked, as it may cancel.
std::optional<uint64_t> Cosine(uint64_t x) {
  if (!Widens(x) || !Open()) return std::nullopt;
  const long double sum = Widen(x) + kHostHalfPi;
  const ExtendedReal sx = Out(sum);
  if (!Reducible(sx)) return std::nullopt;
  return SineOfMagnitude(__builtin_fabsl(sum), sx.Negative());
}

// SQR: the x87's root is correctly rounded to 64 bits, as the soft one; the
// root of a value of exponent 3C01h-43FEh has one within 3E00h-41FFh.
std::optional<uint64_t> SquareRoot(uint64_t x) {
  if (!Widens(x) || !Open()) return std::nullopt;
  return NarrowInRange(Out(__builtin_sqrtl(Widen(x))), false);
}

// TAN: the reduction by pi/2 and the rational form, every step checked (an
// exact cancellation to 0, which the soft way may turn into error 1, fails
// the check too).
std::optional<uint64_t> Tangent(uint64_t x) {
  if (!Widens(x) || !Open()) return std::nullopt;
  Chain c;
  const long double a = __builtin_fabsl(Widen(x));
  const ExtendedReal n = RoundHalfAway(Out(c.Mul(a, In(kTwoOverPi))));
  long double r = a;  // n = 0: a - 0 x pi/2 is a itself
  if (!n.IsZero()) {
    if (!Fits(n)) return std::nullopt;
    r = c.Sub(a, c.Mul(In(n), In(kHalfPi)));
  }
  if (!c.ok) return std::nullopt;
  // r is nonzero here, so the soft sign change is the host's.
  if (SignOf(x)) r = -r;
  long double numerator = r;
  long double denominator = 1.0L;
  if (!IsSmall(Out(r))) {
    const long double t = c.Mul(r, r);
    numerator = c.Add(r, c.Mul(c.Mul(r, t), c.Poly(t, kTanP)));
    denominator = c.Poly(t, kTanQ);
  }
  const long double q = IsOdd(n) ? -c.Div(denominator, numerator) : c.Div(numerator, denominator);
  if (!c.ok) return std::nullopt;
  return Narrow(Out(q));
}

// ExpExtended's steps checked for a normal x (the caller checked it); empty
// where the 10-byte result would be 0 or raise, or a step left the range.
std::optional<ExtendedReal> ExpCore(long double x) {
  if (Out(x).Exponent() - ExtendedReal::kBias >= 15) return std::nullopt;
  Chain c;
  const ExtendedReal nn = RoundHalfAway(Out(c.Mul(x, In(kOneOverLn2))));
  if (!c.ok) return std::nullopt;
  const int32_t n = soft::ExtendedToLong(nn);
  long double g = x;  // nn = 0: x - 0 x ln 2 is x itself
  if (!nn.IsZero()) {
    if (!Fits(nn)) return std::nullopt;
    g = c.Sub(x, c.Mul(In(nn), In(kLn2)));
  }
  const long double zz = c.Mul(g, g);
  const long double p = c.Mul(g, c.Poly(zz, kExpP));
  const long double q = c.Poly(zz, kExpQ);
  const long double r = c.Add(In(kHalf), c.Div(p, c.Sub(q, p)));
  if (!c.ok) return std::nullopt;
  // R * 2^(n+1): the exponent moves.
  const ExtendedReal rx = Out(r);
  const int32_t e = rx.Exponent() + n + 1;
  if (e > 0x7FFE || e < 1) return std::nullopt;
  return ExtendedReal::Make(false, e, rx.mantissa);
}

// EXP: the core, then the exponential's conversion.
std::optional<uint64_t> Exp(uint64_t xBits) {
  if (!Widens(xBits) || !Open()) return std::nullopt;
  const std::optional<ExtendedReal> y = ExpCore(Widen(xBits));
  if (!y) return std::nullopt;
  const int32_t unbiased = y->Exponent() - ExtendedReal::kBias;
  if (unbiased > 1023) return std::nullopt;
  if (unbiased < -1022) return 0;
  return Narrow(*y);
}

// LogExtended's steps checked, for a positive normal x. An f of exactly 1 (a
// power of two) leaves s = 0 and takes the ordinary way; n = 0 adds only
// zeros to r, which the soft addition returns unchanged.
std::optional<long double> LogCore(const ExtendedReal& x) {
  int32_t n = x.Exponent() - ExtendedReal::kBias;
  ExtendedReal f = ExtendedReal::Make(false, ExtendedReal::kBias, x.mantissa);
  if (x.mantissa > kSqrt2Mantissa) {
    f = ExtendedReal::Make(false, ExtendedReal::kBias - 1, x.mantissa);
    ++n;
  }
  Chain c;
  const long double hf = In(f);
  const long double s = c.Div(c.Sub(hf, 1.0L), c.Mul(c.Add(hf, 1.0L), 0.5L));
  const long double w = c.Mul(s, s);
  const long double r = c.PlusRational(s, w, c.Poly(w, kLogA), c.Monic(w, kLogB));
  if (!c.ok) return std::nullopt;
  if (n == 0) return r;
  const long double nn = static_cast<long double>(n);  // exact, as LongToExtended
  const long double result = c.Add(c.Add(c.Mul(nn, In(kLogC2)), r), c.Mul(nn, In(kLogC1)));
  if (!c.ok) return std::nullopt;
  return result;
}

// The same for a host value (checked normal by the caller); a negative one
// takes the ordinary way, which raises.
std::optional<long double> LogCore(long double x) {
  if (x < 0) return std::nullopt;
  return LogCore(Out(x));
}

// LOG, LOG10 and LOG2: the logarithm, times the factor when there is one.
std::optional<uint64_t> LogTimes(uint64_t xBits, const ExtendedReal* factor) {
  if (!Widens(xBits) || SignOf(xBits) || !Open()) return std::nullopt;
  std::optional<long double> l = LogCore(WidenBits(xBits));
  if (!l) return std::nullopt;
  if (factor == nullptr) return Narrow(Out(*l));
  Chain c;
  const long double v = c.Mul(*l, In(*factor));
  if (!c.ok) return std::nullopt;
  return Narrow(Out(v));
}

// The exponential of a checked value as a host value, itself checked.
std::optional<long double> ExpHost(long double x) {
  const std::optional<ExtendedReal> y = ExpCore(x);
  if (!y || !Fits(*y)) return std::nullopt;
  return In(*y);
}

// SINH: (e - 1/e)/2 above 1, the rational form below.
std::optional<uint64_t> Sinh(uint64_t xBits) {
  if (!Widens(xBits) || !Open()) return std::nullopt;
  const long double x = Widen(xBits);
  const long double a = __builtin_fabsl(x);
  Chain c;
  if (a > 1.0L) {
    const std::optional<long double> e = ExpHost(a);
    if (!e) return std::nullopt;
    const long double v = c.Mul(c.Sub(*e, c.Div(1.0L, *e)), 0.5L);
    if (!c.ok) return std::nullopt;
    return Narrow(Out(SignOf(xBits) ? -v : v));
  }
  if (IsSmall(Out(a))) return xBits;
  const long double g = c.Mul(x, x);
  const long double v = c.PlusRational(x, g, c.Poly(g, kSinhP), c.Monic(g, kSinhQ));
  if (!c.ok) return std::nullopt;
  return Narrow(Out(v));
}

// COSH: (e + 1/e)/2.
std::optional<uint64_t> Cosh(uint64_t xBits) {
  if (!Widens(xBits) || !Open()) return std::nullopt;
  const std::optional<long double> e = ExpHost(__builtin_fabsl(Widen(xBits)));
  if (!e) return std::nullopt;
  Chain c;
  const long double v = c.Mul(c.Add(*e, c.Div(1.0L, *e)), 0.5L);
  if (!c.ok) return std::nullopt;
  return Narrow(Out(v));
}

// TANH: 1 beyond the limit, 1 - 2/(e^2a + 1) above ln(3)/2, the rational
// form below.
std::optional<uint64_t> Tanh(uint64_t xBits) {
  if (!Widens(xBits) || !Open()) return std::nullopt;
  const long double a = __builtin_fabsl(Widen(xBits));
  Chain c;
  long double t = 0;
  if (a > In(kTanhLimit)) {
    t = 1.0L;
  } else if (a > In(kTanhLn3Half)) {
    const long double twice = c.Add(a, a);
    if (!c.ok) return std::nullopt;
    const std::optional<long double> e = ExpHost(twice);
    if (!e) return std::nullopt;
    t = c.Sub(1.0L, c.Div(2.0L, c.Add(*e, 1.0L)));
  } else if (IsSmall(Out(a))) {
    return xBits;
  } else {
    const long double g = c.Mul(a, a);
    t = c.PlusRational(a, g, c.Poly(g, kTanhP), c.Monic(g, kTanhQ));
  }
  if (!c.ok) return std::nullopt;
  return Narrow(Out(SignOf(xBits) ? -t : t));
}

// ARSINH and ARCOSH: the logarithm of x + sqrt(x*x + d) (d = 1 or -1).
std::optional<uint64_t> LogOfXPlusRoot(uint64_t xBits, long double d) {
  if (!Widens(xBits) || !Open()) return std::nullopt;
  const long double x = Widen(xBits);
  Chain c;
  const long double square = c.Add(c.Mul(x, x), d);
  if (!c.ok) return std::nullopt;
  // The soft root takes the magnitude, as here.
  const long double sum = c.Add(x, c.Check(__builtin_sqrtl(__builtin_fabsl(square))));
  if (!c.ok) return std::nullopt;
  const std::optional<long double> l = LogCore(sum);
  if (!l) return std::nullopt;
  return Narrow(Out(*l));
}

// ARTANH: half the logarithm of (1 + x)/(1 - x), for |x| < 1.
std::optional<uint64_t> Artanh(uint64_t xBits) {
  if (!Widens(xBits) || !Open()) return std::nullopt;
  const long double x = Widen(xBits);
  if (__builtin_fabsl(x) >= 1.0L) return std::nullopt;
  Chain c;
  const long double ratio = c.Div(c.Add(1.0L, x), c.Sub(1.0L, x));
  if (!c.ok) return std::nullopt;
  const std::optional<long double> l = LogCore(ratio);
  if (!l) return std::nullopt;
  const long double v = c.Mul(*l, 0.5L);
  if (!c.ok) return std::nullopt;
  return Narrow(Out(v));
}

// ATN: the argument folded into [0, 2 - sqrt 3], the rational form and the
// offset, every step checked; f stays positive and nonzero, so the host's
// comparisons and sign changes are the soft ones.
std::optional<uint64_t> ArcTangent(uint64_t x) {
  if (!Widens(x) || !Open()) return std::nullopt;
  Chain c;
  long double f = __builtin_fabsl(Widen(x));
  int n = 0;
  if (f > 1.0L) {
    f = c.Div(1.0L, f);
    n = 2;
  }
  if (f > In(kTwoMinusSqrt3)) {
    f = c.Div(c.Sub(c.Mul(In(kSqrt3), f), 1.0L), c.Add(f, In(kSqrt3)));
    ++n;
  }
  if (!c.ok) return std::nullopt;
  if (!IsSmall(Out(f))) {
    const long double g = c.Mul(f, f);
    f = c.PlusRational(f, g, c.Poly(g, kAtanP), c.Monic(g, kAtanQ));
  }
  if (n > 1) f = -f;
  static constexpr ExtendedReal kOffsets[] = {kZero, kSixthPi, kHalfPi, kThirdPi};
  if (n != 0) f = c.Add(f, In(kOffsets[n]));  // adding 0 leaves f as it is
  if (!c.ok) return std::nullopt;
  return Narrow(Out(SignOf(x) ? -f : f));
}

// ASIN and ACOS: ArcSineOrCosine's steps checked (|x| = 1 leaves g = 0 and
// takes the ordinary way, as does |x| > 1, which raises).
std::optional<uint64_t> ArcSineOrCosine(uint64_t x, bool cosine) {
  if (!Widens(x) || !Open()) return std::nullopt;
  Chain c;
  const long double a = __builtin_fabsl(Widen(x));
  if (a > 1.0L) return std::nullopt;
  const bool big = a >= 0.5L;
  long double r = a;
  if (big) {
    const long double g = c.Mul(c.Sub(1.0L, a), 0.5L);
    const long double y = c.Mul(c.Check(__builtin_sqrtl(g)), -2.0L);
    if (!c.ok) return std::nullopt;  // the root wants a checked g
    r = c.PlusRational(y, g, c.Poly(g, kAsinP), c.Monic(g, kAsinQ));
  } else if (!IsSmall(Out(a))) {
    const long double g = c.Mul(a, a);
    r = c.PlusRational(a, g, c.Poly(g, kAsinP), c.Monic(g, kAsinQ));
  }
  if (!c.ok) return std::nullopt;
  long double result = 0;
  if (!cosine) {
    result = big ? c.Add(In(kHalfPi), r) : r;
    if (SignOf(x)) result = -result;
  } else if (!SignOf(x)) {
    result = big ? -r : c.Sub(In(kHalfPi), r);
  } else {
    result = big ? c.Add(In(kPi), r) : c.Add(In(kHalfPi), r);
  }
  if (!c.ok) return std::nullopt;
  return Narrow(Out(result));
}

}  // namespace host
#endif

// --- arc sine and cosine ------------------------------------------------------------------------

uint64_t ArcSineOrCosine(Interp& z, uint64_t xBits, bool cosine) {
  const ExtendedReal x = In(z, xBits);
  const ExtendedReal a = Abs(x);
  if (soft::CompareExtended(a, kOne) > 0) RaiseError(z, kRangeError);
  const bool big = soft::CompareExtended(a, kHalf) >= 0;
  ExtendedReal r = a;
  if (big) {
    const ExtendedReal g = Mul(z, Sub(z, kOne, a), kHalf);
    const ExtendedReal y = Mul(z, ExtendedSquareRoot(z, g), kMinusTwo);
    r = PlusRational(z, y, g, Poly(z, g, kAsinP), Monic(z, g, kAsinQ));
  } else if (!IsSmall(a)) {
    const ExtendedReal g = Mul(z, a, a);
    r = PlusRational(z, a, g, Poly(z, g, kAsinP), Monic(z, g, kAsinQ));
  }
  ExtendedReal result;
  if (!cosine) {
    result = WithSign(big ? Add(z, kHalfPi, r) : r, x.Negative());
  } else if (!x.Negative()) {
    result = big ? Neg(r) : Sub(z, kHalfPi, r);
  } else {
    result = big ? Add(z, kPi, r) : Add(z, kHalfPi, r);
  }
  return Out(z, result);
}

// --- hyperbolic helpers ----------------------------------------------------------------------------

// sqrt(x*x + d) for the inverse hyperbolic functions, then the logarithm of
// x plus it.
uint64_t LogOfXPlusRoot(Interp& z, uint64_t xBits, const ExtendedReal& d) {
  const ExtendedReal x = In(z, xBits);
  const ExtendedReal root = ExtendedSquareRoot(z, Add(z, Mul(z, x, x), d));
  return Out(z, maths::LogExtended(z, Add(z, x, root)));
}

// --- rounding on the bits ------------------------------------------------------------------------

uint64_t SoftFloor(uint64_t x) {
  const int32_t field = Field(x);
  if (field == 0) return 0;
  const int32_t e = field - kDoubleBias;
  if (e < 0) return SignOf(x) ? kDoubleMinusOne : 0;
  if (e >= 52) return x;
  const uint64_t unit = uint64_t{1} << (52 - e);
  if ((x & (unit - 1)) == 0) return x;
  uint64_t y = x & ~(unit - 1);
  // One unit more in magnitude; a carry out of the fraction raises the exponent.
  if (SignOf(x)) y += unit;
  return y;
}
uint64_t SoftCeil(uint64_t x) { return Negated(SoftFloor(Negated(x))); }

uint64_t RoundWithControl(Interp& z, uint64_t x, uint16_t controlWord) {
  return Take(z, x87::RoundToIntegral(x, controlWord));
}

// The integral value of a double (|b| < 2^31) when it has no fraction bits.
bool IntegralLong(uint64_t b, int32_t& n) {
  const int32_t e = Field(b) - kDoubleBias;
  if (Field(b) == 0 || e < 0 || e > 30) return false;
  if ((b & ((uint64_t{1} << (52 - e)) - 1)) != 0) return false;
  const auto magnitude = static_cast<uint32_t>(((b & kFractionMask) | kHiddenBit) >> (52 - e));
  n = static_cast<int32_t>(SignOf(b) ? 0u - magnitude : magnitude);
  return true;
}

// a ^ n by repeated squaring in 10-byte precision (step 3 of the power).
uint64_t PowerBySquaring(Interp& z, const ExtendedReal& a, int32_t n) {
  if (n == 0) return kDoubleOne;
  if (a.IsZero()) {
    if (n < 0) RaiseError(z, kRangeError);
    return 0;
  }
  uint32_t m = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  ExtendedReal result = kOne;
  ExtendedReal base = a;
  for (;;) {
    if (m & 1) result = Mul(z, result, base);
    m >>= 1;
    if (m == 0) break;
    base = Mul(z, base, base);
  }
  if (n < 0) result = Div(z, kOne, result);
  return Out(z, result);
}

// The product of the k factors n, n-1, ... in 10-byte precision.
ExtendedReal FallingProduct(Interp& z, int32_t n, int32_t k) {
  ExtendedReal p = kOne;
  for (int32_t i = 0; i < k; ++i) p = Mul(z, p, LongToExtended(static_cast<int32_t>(static_cast<uint32_t>(n) - static_cast<uint32_t>(i))));
  return p;
}

}  // namespace

namespace maths {

uint64_t SquareRoot(Interp& z, uint64_t x) {
  if (Field(x) == 0) return 0;
  if (SignOf(x)) RaiseError(z, kNegativeSquareRoot);
#if ZEL_FAST_EXTENDED
  if (!Uses87())
    if (auto r = host::SquareRoot(x)) return *r;
#endif
  return SquareRootOf(z, x);
}

uint64_t Sine(Interp& z, uint64_t x) {
#if ZEL_FAST_EXTENDED
  if (!Uses87())
    if (auto s = host::Sine(x)) return *s;
#endif
  return SineOfDouble(z, x);
}
uint64_t Cosine(Interp& z, uint64_t x) {
#if ZEL_FAST_EXTENDED
  if (!Uses87())
    if (auto s = host::Cosine(x)) return *s;
#endif
  return CosineOfDouble(z, x);
}

uint64_t Tangent(Interp& z, uint64_t xBits) {
#if ZEL_FAST_EXTENDED
  if (!Uses87())
    if (auto t = host::Tangent(xBits)) return *t;
#endif
  const ExtendedReal x = In(z, xBits);
  if (x.IsZero()) return 0;
  const ExtendedReal a = Abs(x);
  const ExtendedReal n = ExtendedRoundToInteger(z, Mul(z, a, kTwoOverPi));
  const ExtendedReal r = WithSign(Sub(z, a, Mul(z, n, kHalfPi)), x.Negative());
  ExtendedReal numerator = r;
  ExtendedReal denominator = kOne;
  if (!IsSmall(r)) {
    const ExtendedReal t = Mul(z, r, r);
    numerator = Add(z, r, Mul(z, Mul(z, r, t), Poly(z, t, kTanP)));
    denominator = Poly(z, t, kTanQ);
  }
  if (IsOdd(n)) return Out(z, Neg(Div(z, denominator, numerator)));
  return Out(z, Div(z, numerator, denominator));
}

uint64_t ArcSine(Interp& z, uint64_t x) {
#if ZEL_FAST_EXTENDED
  if (!Uses87())
    if (auto r = host::ArcSineOrCosine(x, false)) return *r;
#endif
  return ArcSineOrCosine(z, x, false);
}
uint64_t ArcCosine(Interp& z, uint64_t x) {
#if ZEL_FAST_EXTENDED
  if (!Uses87())
    if (auto r = host::ArcSineOrCosine(x, true)) return *r;
#endif
  return ArcSineOrCosine(z, x, true);
}

uint64_t ArcTangent(Interp& z, uint64_t xBits) {
#if ZEL_FAST_EXTENDED
  if (!Uses87())
    if (auto r = host::ArcTangent(xBits)) return *r;
#endif
  const ExtendedReal x = In(z, xBits);
  ExtendedReal f = Abs(x);
  int n = 0;
  if (soft::CompareExtended(f, kOne) > 0) {
    f = Div(z, kOne, f);
    n = 2;
  }
  if (soft::CompareExtended(f, kTwoMinusSqrt3) > 0) {
    f = Div(z, Sub(z, Mul(z, kSqrt3, f), kOne), Add(z, f, kSqrt3));
    ++n;
  }
  if (!IsSmall(f)) {
    const ExtendedReal g = Mul(z, f, f);
    f = PlusRational(z, f, g, Poly(z, g, kAtanP), Monic(z, g, kAtanQ));
  }
  if (n > 1) f = Neg(f);
  static constexpr ExtendedReal kOffsets[] = {kZero, kSixthPi, kHalfPi, kThirdPi};
  f = Add(z, f, kOffsets[n]);
  return Out(z, WithSign(f, x.Negative()));
}

ExtendedReal ExpExtended(Interp& z, const ExtendedReal& x) {
  if (x.IsZero()) return kOne;
  // From 2^15 on the result lies beyond the 10-byte range either way.
  if (x.Exponent() - ExtendedReal::kBias >= 15) {
    if (!x.Negative()) RaiseError(z, kOverflow);
    return kZero;
  }
  const ExtendedReal nn = ExtendedRoundToInteger(z, Mul(z, x, kOneOverLn2));
  const int32_t n = ExtendedToLong(z, nn);
  const ExtendedReal g = Sub(z, x, Mul(z, nn, kLn2));
  const ExtendedReal zz = Mul(z, g, g);
  const ExtendedReal p = Mul(z, g, Poly(z, zz, kExpP));
  const ExtendedReal q = Poly(z, zz, kExpQ);
  const ExtendedReal r = Add(z, kHalf, Div(z, p, Sub(z, q, p)));
  if (r.IsZero()) return kZero;
  // R * 2^(n+1): the exponent moves.
  const int32_t e = r.Exponent() + n + 1;
  if (e > 0x7FFE) RaiseError(z, kOverflow);
  if (e < 1) return kZero;
  return ExtendedReal::Make(false, e, r.mantissa);
}

ExtendedReal LogExtended(Interp& z, const ExtendedReal& x) {
  if (x.IsZero() || x.Negative()) RaiseError(z, kRangeError);
  // x = f * 2^n with 1 <= f < 2; above sqrt(2) f is halved (n one more), so
  // that the rational form works on |s| < 0.35, the range its coefficients
  // were made for. s = 2(f - 1)/(f + 1) = (f - 1)/((f + 1)/2).
  int32_t n = x.Exponent() - ExtendedReal::kBias;
  ExtendedReal f = ExtendedReal::Make(false, ExtendedReal::kBias, x.mantissa);
  if (x.mantissa > kSqrt2Mantissa) {
    f = ExtendedReal::Make(false, ExtendedReal::kBias - 1, x.mantissa);
    ++n;
  }
  const ExtendedReal s = Div(z, Sub(z, f, kOne), Mul(z, Add(z, f, kOne), kHalf));
  const ExtendedReal w = Mul(z, s, s);
  const ExtendedReal r = PlusRational(z, s, w, Poly(z, w, kLogA), Monic(z, w, kLogB));
  const ExtendedReal nn = LongToExtended(n);
  return Add(z, Add(z, Mul(z, nn, kLogC2), r), Mul(z, nn, kLogC1));
}

#if ZEL_FAST_EXTENDED
#define ZEL_HOST_FIRST(call) \
  if (!Uses87())             \
    if (auto hostResult = call) return *hostResult;
#else
#define ZEL_HOST_FIRST(call)
#endif

uint64_t Exp(Interp& z, uint64_t x) {
  ZEL_HOST_FIRST(host::Exp(x))
  return OutOfExponential(z, ExpExtended(z, In(z, x)));
}
uint64_t Log(Interp& z, uint64_t x) {
  ZEL_HOST_FIRST(host::LogTimes(x, nullptr))
  return Out(z, LogExtended(z, In(z, x)));
}
uint64_t Log10(Interp& z, uint64_t x) {
  ZEL_HOST_FIRST(host::LogTimes(x, &kLog10E))
  return Out(z, Mul(z, LogExtended(z, In(z, x)), kLog10E));
}
uint64_t Log2(Interp& z, uint64_t x) {
  ZEL_HOST_FIRST(host::LogTimes(x, &kOneOverLn2))
  return Out(z, Mul(z, LogExtended(z, In(z, x)), kOneOverLn2));
}


uint64_t Sinh(Interp& z, uint64_t xBits) {
  ZEL_HOST_FIRST(host::Sinh(xBits))
  const ExtendedReal x = In(z, xBits);
  const ExtendedReal a = Abs(x);
  if (soft::CompareExtended(a, kOne) > 0) {
    const ExtendedReal e = ExpExtended(z, a);
    return Out(z, WithSign(Mul(z, Sub(z, e, Div(z, kOne, e)), kHalf), x.Negative()));
  }
  if (IsSmall(a)) return xBits;
  const ExtendedReal g = Mul(z, x, x);
  return Out(z, PlusRational(z, x, g, Poly(z, g, kSinhP), Monic(z, g, kSinhQ)));
}

uint64_t Cosh(Interp& z, uint64_t xBits) {
  ZEL_HOST_FIRST(host::Cosh(xBits))
  const ExtendedReal e = ExpExtended(z, Abs(In(z, xBits)));
  return Out(z, Mul(z, Add(z, e, Div(z, kOne, e)), kHalf));
}

uint64_t Tanh(Interp& z, uint64_t xBits) {
  ZEL_HOST_FIRST(host::Tanh(xBits))
  const ExtendedReal x = In(z, xBits);
  const ExtendedReal a = Abs(x);
  ExtendedReal t;
  if (soft::CompareExtended(a, kTanhLimit) > 0) {
    t = kOne;
  } else if (soft::CompareExtended(a, kTanhLn3Half) > 0) {
    const ExtendedReal e = ExpExtended(z, Add(z, a, a));
    t = Sub(z, kOne, Div(z, kTwo, Add(z, e, kOne)));
  } else if (IsSmall(a)) {
    return xBits;
  } else {
    const ExtendedReal g = Mul(z, a, a);
    t = PlusRational(z, a, g, Poly(z, g, kTanhP), Monic(z, g, kTanhQ));
  }
  return Out(z, WithSign(t, x.Negative()));
}

uint64_t Arsinh(Interp& z, uint64_t x) {
  ZEL_HOST_FIRST(host::LogOfXPlusRoot(x, 1.0L))
  return LogOfXPlusRoot(z, x, kOne);
}

uint64_t Arcosh(Interp& z, uint64_t x) {
  if (soft::CompareExtended(In(z, x), kOne) < 0) RaiseError(z, kRangeError);
  ZEL_HOST_FIRST(host::LogOfXPlusRoot(x, -1.0L))
  return LogOfXPlusRoot(z, x, Neg(kOne));
}

uint64_t Artanh(Interp& z, uint64_t xBits) {
  ZEL_HOST_FIRST(host::Artanh(xBits))
  const ExtendedReal x = In(z, xBits);
  if (soft::CompareExtended(Abs(x), kOne) >= 0) RaiseError(z, kRangeError);
  const ExtendedReal ratio = Div(z, Add(z, kOne, x), Sub(z, kOne, x));
  return Out(z, Mul(z, LogExtended(z, ratio), kHalf));
}

uint64_t Power(Interp& z, uint64_t a, uint64_t b) {
  if (Field(b) == 0) return kDoubleOne;
  if (Field(a) == 0) {
    if (SignOf(b)) RaiseError(z, kRangeError);
    return 0;
  }
  int32_t n = 0;
  if (IntegralLong(b, n)) return PowerBySquaring(z, In(z, a), n);
  const ExtendedReal y = Mul(z, In(z, b), LogExtended(z, In(z, a)));
  return OutOfExponential(z, ExpExtended(z, y));
}

#undef ZEL_HOST_FIRST

uint64_t PowerInteger(Interp& z, uint64_t a, int32_t n) { return PowerBySquaring(z, In(z, a), n); }

uint64_t Floor(Interp& z, uint64_t x) {
  return Uses87() ? RoundWithControl(z, x, x87::kControlWordDown) : SoftFloor(x);
}
uint64_t Ceil(Interp& z, uint64_t x) {
  return Uses87() ? RoundWithControl(z, x, x87::kControlWordUp) : SoftCeil(x);
}
uint64_t Fix(Interp& z, uint64_t x) {
  if (Uses87()) return RoundWithControl(z, x, x87::kControlWordChop);
  return SignOf(x) ? SoftCeil(x) : SoftFloor(x);
}
uint64_t Frac(Interp& z, uint64_t x) { return DoubleSubtract(z, x, Fix(z, x)); }

uint64_t Round(Interp& z, uint64_t x) {
  if (SignOf(x)) return Ceil(z, DoubleAdd(z, x, kDoubleMinusHalf));
  return Floor(z, DoubleAdd(z, x, kDoubleHalf));
}

uint64_t RoundToDigits(Interp& z, uint64_t x, int32_t n) {
  if (n == 0) return Round(z, x);
  const uint32_t m = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  const uint64_t scale = kPowersOfTen[m > 19 ? 19 : m];
  if (n > 0) return DoubleDivide(z, Round(z, DoubleMultiply(z, x, scale)), scale);
  return DoubleMultiply(z, Round(z, DoubleDivide(z, x, scale)), scale);
}

int32_t RoundToLong(Interp& z, uint64_t x) {
  const int32_t field = Field(x);
  if (field == 0) return 0;
  const int32_t e = field - kDoubleBias;
  const bool negative = SignOf(x);
  if (e < -1) return 0;
  if (e == -1) return negative ? -1 : 1;
  if (e > 31) RaiseError(z, kOverflow);
  // The mantissa at the integer position, plus the first bit shifted out.
  const uint64_t m = (x & kFractionMask) | kHiddenBit;
  uint64_t n = m >> (52 - e);
  n += (m >> (51 - e)) & 1;
  if (n > (negative ? uint64_t{0x80000000} : uint64_t{0x7FFFFFFF})) RaiseError(z, kOverflow);
  const auto v = static_cast<uint32_t>(n);
  return static_cast<int32_t>(negative ? 0u - v : v);
}

namespace {
// The value of x when it is a nonzero whole number of the long range.
[[gnu::always_inline]] inline bool NonzeroLong(uint64_t x, int64_t& n) {
  const double d = std::bit_cast<double>(x);
  if (!(d >= -2147483648.0 && d <= 2147483647.0) || d == 0) return false;
  n = static_cast<int64_t>(d);
  return static_cast<double>(n) == d;
}
}  // namespace

uint64_t Modulo(Interp& z, uint64_t a, uint64_t b) {
  // Nonzero whole numbers of the long range: every step below is exact (the
  // quotient lies at least 1/|b| from the next whole number, far more than
  // the one unit the division may add), so the remainder is the integer one
  // with the sign of a; a zero remainder is +0, as the subtraction gives it.
  int64_t na;
  int64_t nb;
  if (!Uses87() && NonzeroLong(a, na) && NonzeroLong(b, nb))
    return std::bit_cast<uint64_t>(static_cast<double>(na % nb));
  const uint64_t whole = Fix(z, DoubleDivide(z, a, b));
  return DoubleSubtract(z, a, DoubleMultiply(z, b, whole));
}
uint64_t Quotient(Interp& z, uint64_t a, uint64_t b) { return Floor(z, DoubleDivide(z, a, b)); }

uint64_t Factorial(Interp& z, int32_t n32) {
  const int32_t n = static_cast<int16_t>(static_cast<uint32_t>(n32));
  if (n < 0 || n > 170) RaiseError(z, kOverflow);
  if (n < 2) return kDoubleOne;
  ExtendedReal p = LongToExtended(n);
  for (int32_t i = n - 1; i >= 2; --i) p = Mul(z, p, LongToExtended(i));
  return Out(z, p);
}

uint64_t Permutations(Interp& z, int32_t n, int32_t k) {
  if (k > n) RaiseError(z, kRangeError);
  return Out(z, FallingProduct(z, n, k));
}

uint64_t Combinations(Interp& z, int32_t n, int32_t k) {
  if (k == 0) return kDoubleOne;
  if (k > n) RaiseError(z, kRangeError);
  const ExtendedReal numerator = FallingProduct(z, n, k);
  return Out(z, Div(z, numerator, FallingProduct(z, k, k)));
}

uint64_t QuickSine(Interp& z, uint64_t degrees) {
  // Sixteenths of a degree: the exponent raised by 4.
  uint64_t sixteenths = degrees;
  if (Field(degrees) != 0) {
    if (Field(degrees) + 4 >= 0x7FF) RaiseError(z, kOverflow);
    sixteenths += 4 * kUnitOfExponent;
  }
  int32_t a = RoundToLong(z, sixteenths) % 5760;
  if (a < 0) a += 5760;
  bool negative = false;
  if (a >= 2880) {
    negative = true;
    a -= 2880;
  }
  if (a > 1440) a = 2880 - a;
  const auto index = static_cast<size_t>(a >> 4);
  const auto rest = static_cast<uint32_t>(a & 15);
  uint32_t v = kQuickSineTable[index];
  if (rest != 0) v += ((kQuickSineTable[index + 1] - v) * rest) >> 4;
  if (v == 0) return 0;
  // v / 2^31 as a double: exact.
  const int top = 31 - std::countl_zero(v);
  const uint64_t fraction = (uint64_t{v} << (52 - top)) & kFractionMask;
  return (negative ? kDoubleSignBit : 0) | (static_cast<uint64_t>(kDoubleBias + top - 31) << 52) | fraction;
}

uint64_t QuickCosine(Interp& z, uint64_t degrees) {
  return QuickSine(z, DoubleAdd(z, degrees, 0x4056800000000000));  // + 90
}

}  // namespace maths

// --- handlers ------------------------------------------------------------------------------------

namespace {

template <uint64_t (*F)(Interp&, uint64_t)>
void Unary(Engine& e) {
  Interp& z = e.Z();
  e.ops.Replace([&z](uint64_t x) { return F(z, x); });
}
// The handlers work in place on the operand stack: the operands' entries
// become the result's (a long result as its 32 bits, as PushLong stores it).
template <uint64_t (*F)(Interp&, uint64_t, uint64_t)>
void Binary(Engine& e) {
  Interp& z = e.Z();
  e.ops.Combine([&z](uint64_t a, uint64_t b) { return F(z, a, b); });
}
constexpr int32_t AsLong(uint64_t raw) { return static_cast<int32_t>(static_cast<uint32_t>(raw)); }
constexpr uint64_t LongEntry(int32_t n) { return static_cast<uint32_t>(n); }
template <uint64_t (*F)(Interp&, uint64_t, int32_t)>
void DoubleAndLong(Engine& e) {
  Interp& z = e.Z();
  e.ops.Combine([&z](uint64_t a, uint64_t n) { return F(z, a, AsLong(n)); });
}
template <uint64_t (*F)(Interp&, int32_t, int32_t)>
void TwoLongs(Engine& e) {
  Interp& z = e.Z();
  e.ops.Combine([&z](uint64_t n, uint64_t k) { return F(z, AsLong(n), AsLong(k)); });
}

void PushPi(Engine& e) { e.ops.PushRaw(kDoublePi); }
void Square(Engine& e) {
  Interp& z = e.Z();
  e.ops.Replace([&z](uint64_t x) { return DoubleMultiply(z, x, x); });
}
void AbsoluteValue(Engine& e) {
  e.ops.Replace([](uint64_t x) { return x & ~kDoubleSignBit; });
}
void SignValue(Engine& e) {
  e.ops.Replace([](uint64_t x) { return LongEntry(Field(x) == 0 ? 0 : SignOf(x) ? -1 : 1); });
}
void ToNearestLong(Engine& e) {
  Interp& z = e.Z();
  e.ops.Replace([&z](uint64_t x) { return LongEntry(maths::RoundToLong(z, x)); });
}

// MIN and MAX by the double comparison: b replaces a only when it is below
// (above) it.
template <Relation kReplaceWhen>
void Extreme(Engine& e) {
  Interp& z = e.Z();
  e.ops.Combine([&z](uint64_t a, uint64_t b) { return DoubleHolds(z, kReplaceWhen, b, a) ? b : a; });
}

uint64_t Degrees(Interp& z, uint64_t x) { return DoubleMultiply(z, x, kDegreesPerRadian); }
uint64_t Radians(Interp& z, uint64_t x) { return DoubleMultiply(z, x, kRadiansPerDegree); }
uint64_t FactorialOfLong(Interp& z, uint64_t raw) {
  return maths::Factorial(z, static_cast<int32_t>(static_cast<uint32_t>(raw)));
}

}  // namespace

void RegisterMathsHandlers(Engine& e) {
  using namespace maths;
  e.RegisterToken(11, &Unary<&SquareRoot>);
  e.RegisterToken(14, &PushPi);
  e.RegisterToken(21, &Unary<&Sine>);
  e.RegisterToken(22, &Unary<&Cosine>);
  e.RegisterToken(23, &Unary<&Tangent>);
  e.RegisterToken(24, &Unary<&ArcSine>);
  e.RegisterToken(25, &Unary<&ArcCosine>);
  e.RegisterToken(27, &Unary<&ArcTangent>);
  e.RegisterToken(52, &Unary<&Sinh>);
  e.RegisterToken(53, &Unary<&Cosh>);
  e.RegisterToken(54, &Unary<&Tanh>);
  e.RegisterToken(55, &Unary<&Arsinh>);
  e.RegisterToken(56, &Unary<&Arcosh>);
  e.RegisterToken(57, &Unary<&Artanh>);
  e.RegisterToken(92, &Unary<&Exp>);
  e.RegisterToken(93, &Unary<&Log>);
  e.RegisterToken(94, &Unary<&Log10>);
  e.RegisterToken(95, &Unary<&Log2>);
  e.RegisterToken(47, &Binary<&Power>);
  e.RegisterToken(130, &DoubleAndLong<&PowerInteger>);
  e.RegisterToken(131, &Square);
  e.RegisterToken(51, &AbsoluteValue);
  e.RegisterToken(146, &SignValue);
  e.RegisterToken(151, &Extreme<Relation::kLess>);
  e.RegisterToken(152, &Extreme<Relation::kGreater>);
  e.RegisterToken(58, &Unary<&Ceil>);
  e.RegisterToken(59, &Unary<&Floor>);
  e.RegisterToken(84, &Unary<&Fix>);
  e.RegisterToken(85, &Unary<&Frac>);
  e.RegisterToken(81, &Unary<&Round>);
  e.RegisterToken(203, &DoubleAndLong<&RoundToDigits>);
  e.RegisterToken(609, &ToNearestLong);
  e.RegisterToken(82, &Binary<&Modulo>);
  e.RegisterToken(86, &Binary<&Quotient>);
  e.RegisterToken(109, &Unary<&FactorialOfLong>);
  e.RegisterToken(110, &TwoLongs<&Combinations>);
  e.RegisterToken(111, &TwoLongs<&Permutations>);
  e.RegisterToken(279, &Unary<&QuickSine>);
  e.RegisterToken(280, &Unary<&QuickCosine>);
  e.RegisterToken(281, &Unary<&Degrees>);
  e.RegisterToken(282, &Unary<&Radians>);
}

}  // namespace zel::engine
