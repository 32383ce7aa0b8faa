// The 87 builds' floating-point path on the host's x87 (GCC/clang extended
// asm, x86 only), and the round-to-nearest emulation used on other hosts.
//
// Each operation saves the host's control word, loads the build's control
// word with every exception masked, clears the status flags, runs, stores its
// result, reads the status word and gives the host's control word back. The
// exceptions the build's word leaves unmasked (invalid operation, zero divide,
// overflow) are then read from the status word and reported as error 125; a
// masked run gives the same result as the unmasked coprocessor would before
// its exception handler takes over, and nothing ever traps into a signal.
#include "interp/engine/float_x87.h"

#include <bit>
#include <cfenv>
#include <cmath>
#include <limits>

// The host's x87 is used on x86 hosts; -DZEL_HOST_X87=0 builds the emulation alone.
#ifndef ZEL_HOST_X87
#if defined(__x86_64__) || defined(__i386__)
#define ZEL_HOST_X87 1
#else
#define ZEL_HOST_X87 0
#endif
#endif

namespace zel::engine::x87 {

namespace {

constexpr uint16_t kStatusFlags = 0x003F;
// The status flags as the emulation raises them.
constexpr uint16_t kInvalid = 0x0001;
constexpr uint16_t kZeroDivide = 0x0004;
constexpr uint16_t kOverflowFlag = 0x0008;

bool g_forceEmulation = false;
// ControlWordScope nesting.
int g_heldDepth = 0;

// The exceptions that would have trapped under the given control word.
bool Trapped(uint16_t status, uint16_t controlWord) {
  return (status & static_cast<uint16_t>(~controlWord) & kStatusFlags) != 0;
}

template <class T>
FloatResult<T> Checked(T value, uint16_t status, uint16_t controlWord) {
  if (Trapped(status, controlWord)) return {T{}, kCoprocessorError};
  return {value};
}

double AsDouble(uint64_t bits) { return std::bit_cast<double>(bits); }
uint64_t AsBits(double d) { return std::bit_cast<uint64_t>(d); }

enum class Op : uint8_t { kAdd, kSubtract, kMultiply, kDivide };

// ---------------------------------------------------------------------------
// The round-to-nearest emulation: host doubles in their default rounding
// (round to nearest, ties to even), exceptions read from the host's floating-
// point flags. 10-byte values are carried as doubles, which keeps the 53-bit
// precision of the control word but the double's exponent range.

uint16_t HostFlags() {
  uint16_t s = 0;
  if (std::fetestexcept(FE_INVALID)) s |= kInvalid;
  if (std::fetestexcept(FE_DIVBYZERO)) s |= kZeroDivide;
  if (std::fetestexcept(FE_OVERFLOW)) s |= kOverflowFlag;
  return s;
}

uint16_t EmulatedBinary(Op op, double x, double y, double& r) {
  std::feclearexcept(FE_ALL_EXCEPT);
  volatile double a = x;
  volatile double b = y;
  switch (op) {
    case Op::kAdd: r = a + b; break;
    case Op::kSubtract: r = a - b; break;
    case Op::kMultiply: r = a * b; break;
    case Op::kDivide: r = a / b; break;
  }
  return HostFlags();
}

// Exact double for a 10-byte value where it fits; rounded to nearest else.
double EmulatedFromExtended(const ExtendedReal& x, uint16_t& status) {
  if (x.IsZero()) return x.Negative() ? -0.0 : 0.0;
  if (x.Exponent() == 0x7FFF) {
    status |= kInvalid;
    return 0.0;
  }
  std::feclearexcept(FE_ALL_EXCEPT);
  volatile double m = static_cast<double>(x.mantissa);
  double d = std::ldexp(m, x.Exponent() - ExtendedReal::kBias - 63);
  status |= HostFlags();
  return x.Negative() ? -d : d;
}

ExtendedReal EmulatedToExtended(double d) {
  if (d == 0.0) return ExtendedReal::Make(std::signbit(d), 0, 0);
  int e = 0;
  double f = std::frexp(std::fabs(d), &e);  // f in [0.5, 1), exact
  auto m = static_cast<uint64_t>(std::ldexp(f, 64));
  return ExtendedReal::Make(std::signbit(d), e - 1 + ExtendedReal::kBias, m);
}

double EmulatedRound(double d, uint16_t controlWord) {
  switch ((controlWord >> 10) & 3) {
    case 0: return std::nearbyint(d);
    case 1: return std::floor(d);
    case 2: return std::ceil(d);
    default: return std::trunc(d);
  }
}

LongResult EmulatedToLong(double d, uint16_t controlWord) {
  if (std::isnan(d)) return {0, kCoprocessorError};
  double r = EmulatedRound(d, controlWord);
  if (r < -2147483648.0 || r > 2147483647.0) return {0, kCoprocessorError};
  return {static_cast<int32_t>(r)};
}

ExtendedResult EmulatedExtended(Op op, const ExtendedReal& a, const ExtendedReal& b) {
  uint16_t status = 0;
  double x = EmulatedFromExtended(a, status);
  double y = EmulatedFromExtended(b, status);
  double r = 0;
  status |= EmulatedBinary(op, x, y, r);
  return Checked(EmulatedToExtended(r), status, kControlWordNearest);
}

// ---------------------------------------------------------------------------
// The host's x87.

#if ZEL_HOST_X87

constexpr uint16_t kAllMasked = 0x003F;
// The exceptions kControlWordNearest leaves unmasked.
constexpr uint16_t kHeldTrapFlags = static_cast<uint16_t>(~kControlWordNearest) & kStatusFlags;
// Condition codes of a comparison in the status word.
constexpr uint16_t kC0 = 0x0100;
constexpr uint16_t kC2 = 0x0400;
constexpr uint16_t kC3 = 0x4000;

// Whether a ControlWordScope has loaded kControlWordNearest, and the host's
// control word it saved.
bool g_heldLoaded = false;
uint16_t g_hostControlWord = 0;

// Lets a macro argument carry commas (operand lists).
#define ZEL_X87_ARGS(...) __VA_ARGS__

// The 10-byte operand as the coprocessor reads and writes it in memory.
struct alignas(16) Tbyte {
  uint64_t mantissa = 0;
  uint16_t signExponent = 0;
};
Tbyte ToTbyte(const ExtendedReal& x) { return {x.mantissa, x.signExponent}; }
ExtendedReal FromTbyte(const Tbyte& t) { return {t.mantissa, t.signExponent}; }

// Every operation runs BODY between two sequences. The full one saves the
// host's control word, loads the operation's, clears the flags, and after
// BODY reads the status word, clears the flags and gives the control word
// back. Inside a ControlWordScope the x87 already holds kControlWordNearest
// and no other code uses it, so an operation in that word only clears flags
// that an earlier exception left, runs, and reads the status word (clearing
// the flags is slow on some hosts).
#define ZEL_X87_FULL(body) "fnstcw %[saved]\n\tfldcw %[control]\n\tfnclex\n\t" body "fnstsw %[status]\n\tfnclex\n\tfldcw %[saved]"
#define ZEL_X87_HELD(body) body "fnstsw %[status]"
#define ZEL_X87_RUN(controlWord, body, outputs, inputs, clobbers)                                          \
  do {                                                                                                    \
    uint16_t saved = 0;                                                                                   \
    const uint16_t control = static_cast<uint16_t>((controlWord) | kAllMasked);                           \
    if (g_heldLoaded && (controlWord) == kControlWordNearest) {                                           \
      if (HostStatusWord() & kHeldTrapFlags) HostClearExceptions();                                     \
      __asm__ volatile(ZEL_X87_HELD(body) : outputs : inputs : clobbers);                                \
    } else {                                                                                              \
      __asm__ volatile(ZEL_X87_FULL(body) : outputs, [saved] "=m"(saved) : inputs, [control] "m"(control) \
                       : clobbers);                                                                       \
    }                                                                                                     \
  } while (0)

void HostClearExceptions() { __asm__ volatile("fnclex"); }

uint16_t HostStatusWord() {
  uint16_t sw = 0;
  __asm__ volatile("fnstsw %[sw]" : [sw] "=m"(sw));
  return sw;
}

template <Op op>
uint16_t HostBinary(double x, double y, double& r) {
  uint16_t status = 0;
#define ZEL_X87_BINARY(insn)                                                                          \
  ZEL_X87_RUN(kControlWordNearest, "fldl %[x]\n\t" insn " %[y]\n\tfstpl %[r]\n\t",                   \
              ZEL_X87_ARGS([r] "=m"(r), [status] "=m"(status)), ZEL_X87_ARGS([x] "m"(x), [y] "m"(y)), "st")
  if constexpr (op == Op::kAdd) ZEL_X87_BINARY("faddl");
  if constexpr (op == Op::kSubtract) ZEL_X87_BINARY("fsubl");
  if constexpr (op == Op::kMultiply) ZEL_X87_BINARY("fmull");
  if constexpr (op == Op::kDivide) ZEL_X87_BINARY("fdivl");
#undef ZEL_X87_BINARY
  return status;
}

template <Op op>
uint16_t HostExtended(const Tbyte& x, const Tbyte& y, Tbyte& r) {
  uint16_t status = 0;
  // st(1) = x, st(0) = y; the popping forms leave st(1) op st(0). (In AT&T
  // syntax the reversed mnemonics name st(1) - st(0) and st(1) / st(0).)
#define ZEL_X87_EXTENDED(insn)                                                                         \
  ZEL_X87_RUN(kControlWordNearest, "fldt %[x]\n\tfldt %[y]\n\t" insn "\n\tfstpt %[r]\n\t",             \
              ZEL_X87_ARGS([r] "=m"(r), [status] "=m"(status)), ZEL_X87_ARGS([x] "m"(x), [y] "m"(y)), \
              ZEL_X87_ARGS("st", "st(1)"))
  if constexpr (op == Op::kAdd) ZEL_X87_EXTENDED("faddp");
  if constexpr (op == Op::kSubtract) ZEL_X87_EXTENDED("fsubrp");
  if constexpr (op == Op::kMultiply) ZEL_X87_EXTENDED("fmulp");
  if constexpr (op == Op::kDivide) ZEL_X87_EXTENDED("fdivrp");
#undef ZEL_X87_EXTENDED
  return status;
}

uint16_t HostCompare(double x, double y) {
  uint16_t status = 0;
  ZEL_X87_RUN(kControlWordNearest, "fldl %[x]\n\tfcompl %[y]\n\t", [status] "=m"(status),
              ZEL_X87_ARGS([x] "m"(x), [y] "m"(y)), "st");
  return status;
}

uint16_t HostDoubleToLong(double x, uint16_t controlWord, int32_t& r) {
  uint16_t status = 0;
  ZEL_X87_RUN(controlWord, "fldl %[x]\n\tfistpl %[r]\n\t", ZEL_X87_ARGS([r] "=m"(r), [status] "=m"(status)),
              [x] "m"(x), "st");
  return status;
}

uint16_t HostExtendedToLong(const Tbyte& x, uint16_t controlWord, int32_t& r) {
  uint16_t status = 0;
  ZEL_X87_RUN(controlWord, "fldt %[x]\n\tfistpl %[r]\n\t", ZEL_X87_ARGS([r] "=m"(r), [status] "=m"(status)),
              [x] "m"(x), "st");
  return status;
}

uint16_t HostLongToDouble(int32_t n, double& r) {
  uint16_t status = 0;
  ZEL_X87_RUN(kControlWordNearest, "fildl %[n]\n\tfstpl %[r]\n\t", ZEL_X87_ARGS([r] "=m"(r), [status] "=m"(status)),
              [n] "m"(n), "st");
  return status;
}

uint16_t HostLongToExtended(int32_t n, Tbyte& r) {
  uint16_t status = 0;
  ZEL_X87_RUN(kControlWordNearest, "fildl %[n]\n\tfstpt %[r]\n\t", ZEL_X87_ARGS([r] "=m"(r), [status] "=m"(status)),
              [n] "m"(n), "st");
  return status;
}

uint16_t HostRound(double x, uint16_t controlWord, double& r) {
  uint16_t status = 0;
  ZEL_X87_RUN(controlWord, "fldl %[x]\n\tfrndint\n\tfstpl %[r]\n\t",
              ZEL_X87_ARGS([r] "=m"(r), [status] "=m"(status)), [x] "m"(x), "st");
  return status;
}

uint16_t HostDoubleToExtended(double x, Tbyte& r) {
  uint16_t status = 0;
  ZEL_X87_RUN(kControlWordNearest, "fldl %[x]\n\tfstpt %[r]\n\t", ZEL_X87_ARGS([r] "=m"(r), [status] "=m"(status)),
              [x] "m"(x), "st");
  return status;
}

uint16_t HostExtendedToDouble(const Tbyte& x, double& r) {
  uint16_t status = 0;
  ZEL_X87_RUN(kControlWordNearest, "fldt %[x]\n\tfstpl %[r]\n\t", ZEL_X87_ARGS([r] "=m"(r), [status] "=m"(status)),
              [x] "m"(x), "st");
  return status;
}

// One of the unary 10-byte steps: round to an integer, square root of the
// magnitude, times ten.
enum class Unary : uint8_t { kRound, kSquareRoot, kTimesTen };

template <Unary op>
uint16_t HostUnary(const Tbyte& x, Tbyte& r) {
  uint16_t status = 0;
  const double ten = 10.0;
#define ZEL_X87_UNARY(body)                                                                             \
  ZEL_X87_RUN(kControlWordNearest, "fldt %[x]\n\t" body "\n\tfstpt %[r]\n\t",                            \
              ZEL_X87_ARGS([r] "=m"(r), [status] "=m"(status)), ZEL_X87_ARGS([x] "m"(x), [ten] "m"(ten)), "st")
  if constexpr (op == Unary::kRound) ZEL_X87_UNARY("frndint");
  if constexpr (op == Unary::kSquareRoot) ZEL_X87_UNARY("fabs\n\tfsqrt");
  if constexpr (op == Unary::kTimesTen) ZEL_X87_UNARY("fmull %[ten]");
#undef ZEL_X87_UNARY
  return status;
}

uint16_t HostStoreControlWord() {
  uint16_t cw = 0;
  __asm__ volatile("fnstcw %[cw]" : [cw] "=m"(cw));
  return cw;
}

void HostLoadControlWord(uint16_t cw) { __asm__ volatile("fldcw %[cw]" : : [cw] "m"(cw)); }

#undef ZEL_X87_FULL
#undef ZEL_X87_HELD
#undef ZEL_X87_RUN
#undef ZEL_X87_ARGS

#endif  // ZEL_HOST_X87

bool UseHost() { return ZEL_HOST_X87 && !g_forceEmulation; }

template <Op op>
DoubleResult Binary(uint64_t a, uint64_t b) {
  double r = 0;
  uint16_t status = 0;
#if ZEL_HOST_X87
  if (UseHost()) {
    status = HostBinary<op>(AsDouble(a), AsDouble(b), r);
    return Checked(AsBits(r), status, kControlWordNearest);
  }
#endif
  status = EmulatedBinary(op, AsDouble(a), AsDouble(b), r);
  return Checked(AsBits(r), status, kControlWordNearest);
}

template <Op op>
ExtendedResult Extended(const ExtendedReal& a, const ExtendedReal& b) {
#if ZEL_HOST_X87
  if (UseHost()) {
    Tbyte r;
    uint16_t status = HostExtended<op>(ToTbyte(a), ToTbyte(b), r);
    return Checked(FromTbyte(r), status, kControlWordNearest);
  }
#endif
  return EmulatedExtended(op, a, b);
}

}  // namespace

bool HostCoprocessor() { return UseHost(); }

void ForceEmulation(bool on) { g_forceEmulation = on; }

ControlWordScope::ControlWordScope() {
  if (g_heldDepth++ > 0) return;
#if ZEL_HOST_X87
  g_heldLoaded = UseHost();
  if (g_heldLoaded) {
    g_hostControlWord = HostStoreControlWord();
    HostLoadControlWord(kControlWordNearest | kAllMasked);
    HostClearExceptions();
  }
#endif
}

ControlWordScope::~ControlWordScope() {
  if (--g_heldDepth > 0) return;
#if ZEL_HOST_X87
  if (g_heldLoaded) HostLoadControlWord(g_hostControlWord);
  g_heldLoaded = false;
#endif
}

void InitializeCoprocessor() {
#if ZEL_HOST_X87
  if (UseHost()) HostClearExceptions();
#endif
}

DoubleResult Add(uint64_t a, uint64_t b) { return Binary<Op::kAdd>(a, b); }
DoubleResult Subtract(uint64_t a, uint64_t b) { return Binary<Op::kSubtract>(a, b); }
DoubleResult Multiply(uint64_t a, uint64_t b) { return Binary<Op::kMultiply>(a, b); }
DoubleResult Divide(uint64_t a, uint64_t b) { return Binary<Op::kDivide>(a, b); }

LongResult DoubleToLong(uint64_t x) {
#if ZEL_HOST_X87
  if (UseHost()) {
    int32_t r = 0;
    uint16_t status = HostDoubleToLong(AsDouble(x), kControlWordChop, r);
    return Checked(r, status, kControlWordChop);
  }
#endif
  return EmulatedToLong(AsDouble(x), kControlWordChop);
}

uint64_t LongToDouble(int32_t n) {
#if ZEL_HOST_X87
  if (UseHost()) {
    double r = 0;
    HostLongToDouble(n, r);
    return AsBits(r);
  }
#endif
  return AsBits(static_cast<double>(n));
}

ConditionResult Holds(Relation rel, uint64_t a, uint64_t b) {
  // order: -1, 0, 1, or 2 for unordered (a NaN, which is an exception anyway).
  int order = 0;
  uint16_t status = 0;
#if ZEL_HOST_X87
  if (UseHost()) {
    status = HostCompare(AsDouble(a), AsDouble(b));
    const uint16_t cc = status & (kC0 | kC2 | kC3);
    if (cc == 0) {
      order = 1;
    } else if (cc == kC0) {
      order = -1;
    } else if (cc == kC3) {
      order = 0;
    } else {
      order = 2;
    }
  }
#endif
  if (!UseHost()) {
    const double x = AsDouble(a), y = AsDouble(b);
    if (std::isnan(x) || std::isnan(y)) {
      status = kInvalid;
      order = 2;
    } else {
      order = x < y ? -1 : (x > y ? 1 : 0);
    }
  }
  if (Trapped(status, kControlWordNearest) || order == 2) return {false, kCoprocessorError};
  bool holds = false;
  switch (rel) {
    case Relation::kGreaterEqual: holds = order >= 0; break;
    case Relation::kGreater: holds = order > 0; break;
    case Relation::kLessEqual: holds = order <= 0; break;
    case Relation::kLess: holds = order < 0; break;
    case Relation::kEqual: holds = order == 0; break;
    case Relation::kNotEqual: holds = order != 0; break;
  }
  return {holds};
}

DoubleResult RoundToIntegral(uint64_t x, uint16_t controlWord) {
#if ZEL_HOST_X87
  if (UseHost()) {
    double r = 0;
    uint16_t status = HostRound(AsDouble(x), controlWord, r);
    return Checked(AsBits(r), status, controlWord);
  }
#endif
  const double d = AsDouble(x);
  if (std::isnan(d)) return {0, kCoprocessorError};
  return {AsBits(EmulatedRound(d, controlWord))};
}

ExtendedResult DoubleToExtended(uint64_t x) {
#if ZEL_HOST_X87
  if (UseHost()) {
    Tbyte r;
    uint16_t status = HostDoubleToExtended(AsDouble(x), r);
    return Checked(FromTbyte(r), status, kControlWordNearest);
  }
#endif
  const double d = AsDouble(x);
  if (std::isnan(d)) return {{}, kCoprocessorError};
  return {EmulatedToExtended(d)};
}

DoubleResult ExtendedToDouble(const ExtendedReal& x) {
#if ZEL_HOST_X87
  if (UseHost()) {
    double r = 0;
    uint16_t status = HostExtendedToDouble(ToTbyte(x), r);
    return Checked(AsBits(r), status, kControlWordNearest);
  }
#endif
  uint16_t status = 0;
  const double d = EmulatedFromExtended(x, status);
  return Checked(AsBits(d), status, kControlWordNearest);
}

ExtendedResult ExtendedMultiply(const ExtendedReal& a, const ExtendedReal& b) {
  return Extended<Op::kMultiply>(a, b);
}
ExtendedResult ExtendedDivide(const ExtendedReal& a, const ExtendedReal& b) {
  return Extended<Op::kDivide>(a, b);
}
ExtendedResult ExtendedAdd(const ExtendedReal& a, const ExtendedReal& b) { return Extended<Op::kAdd>(a, b); }
ExtendedResult ExtendedSubtract(const ExtendedReal& a, const ExtendedReal& b) {
  return Extended<Op::kSubtract>(a, b);
}

ExtendedResult ExtendedRoundToInteger(const ExtendedReal& x) {
#if ZEL_HOST_X87
  if (UseHost()) {
    Tbyte r;
    uint16_t status = HostUnary<Unary::kRound>(ToTbyte(x), r);
    return Checked(FromTbyte(r), status, kControlWordNearest);
  }
#endif
  uint16_t status = 0;
  const double d = EmulatedFromExtended(x, status);
  return Checked(EmulatedToExtended(std::nearbyint(d)), status, kControlWordNearest);
}

LongResult ExtendedToLong(const ExtendedReal& x) {
#if ZEL_HOST_X87
  if (UseHost()) {
    int32_t r = 0;
    uint16_t status = HostExtendedToLong(ToTbyte(x), kControlWordNearest, r);
    return Checked(r, status, kControlWordNearest);
  }
#endif
  uint16_t status = 0;
  const double d = EmulatedFromExtended(x, status);
  if (Trapped(status, kControlWordNearest)) return {0, kCoprocessorError};
  return EmulatedToLong(d, kControlWordNearest);
}

ExtendedReal LongToExtended(int32_t n) {
#if ZEL_HOST_X87
  if (UseHost()) {
    Tbyte r;
    HostLongToExtended(n, r);
    return FromTbyte(r);
  }
#endif
  return EmulatedToExtended(static_cast<double>(n));
}

ExtendedResult ExtendedSquareRoot(const ExtendedReal& x) {
#if ZEL_HOST_X87
  if (UseHost()) {
    Tbyte r;
    uint16_t status = HostUnary<Unary::kSquareRoot>(ToTbyte(x), r);
    return Checked(FromTbyte(r), status, kControlWordNearest);
  }
#endif
  uint16_t status = 0;
  const double d = EmulatedFromExtended(x, status);
  return Checked(EmulatedToExtended(std::sqrt(std::fabs(d))), status, kControlWordNearest);
}

ExtendedResult ExtendedTimesTen(const ExtendedReal& x) {
#if ZEL_HOST_X87
  if (UseHost()) {
    Tbyte r;
    uint16_t status = HostUnary<Unary::kTimesTen>(ToTbyte(x), r);
    return Checked(FromTbyte(r), status, kControlWordNearest);
  }
#endif
  return EmulatedExtended(Op::kMultiply, x, ExtendedReal::Make(false, ExtendedReal::kBias + 3, uint64_t{5} << 61));
}

}  // namespace zel::engine::x87
