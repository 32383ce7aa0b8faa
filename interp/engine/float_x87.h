// The 87 builds' floating-point path: the double operators and the 10-byte
// routines run on the host's x87 under the builds' control words, with the
// exceptions those words leave unmasked read from the status word and
// reported as error 125. Hosts without an x87 get a round-to-nearest emulation.
#pragma once

#include <cstdint>

#include "interp/engine/float_core.h"

namespace zel::engine::x87 {

// The control words: precision 53 bits, invalid operation, zero divide and
// overflow unmasked; they differ in the rounding field.
inline constexpr uint16_t kControlWordNearest = 0x1272;
inline constexpr uint16_t kControlWordChop = 0x1E72;
inline constexpr uint16_t kControlWordUp = 0x1A72;
inline constexpr uint16_t kControlWordDown = 0x1672;

// The error a coprocessor exception raises ("Math Err 2").
inline constexpr int8_t kCoprocessorError = 125;

// True when the operations run on the host's x87; false when they run on the
// emulation (other hosts, or a test that asked for it).
bool HostCoprocessor();
// Tests only: run on the emulation even where an x87 exists.
void ForceEmulation(bool on);

// Start-up: clears any exception left pending. Each operation loads its
// control word itself and gives the host's back afterwards.
void InitializeCoprocessor();

// Holds kControlWordNearest in the host's x87 for a stretch of work (a
// program run of the 87 builds), so that the operations inside need not load
// and restore the control word each time, which is slow on some hosts; the
// host's word comes back when the outermost scope ends. Host code inside the
// scope computes long double at 53 bits. Scopes nest.
class ControlWordScope {
 public:
  ControlWordScope();
  ~ControlWordScope();
  ControlWordScope(const ControlWordScope&) = delete;
  ControlWordScope& operator=(const ControlWordScope&) = delete;
};

// Under kControlWordNearest: correctly rounded to 53 bits.
DoubleResult Add(uint64_t a, uint64_t b);
DoubleResult Subtract(uint64_t a, uint64_t b);
DoubleResult Multiply(uint64_t a, uint64_t b);
DoubleResult Divide(uint64_t a, uint64_t b);
// Under kControlWordChop: truncated toward zero; outside the 32-bit range the
// invalid-operation exception.
LongResult DoubleToLong(uint64_t x);
uint64_t LongToDouble(int32_t n);
// The coprocessor's comparison: +0 equals -0, a NaN operand is an exception.
ConditionResult Holds(Relation r, uint64_t a, uint64_t b);
// The integral value in the rounding of the given control word (the rounding
// functions use kControlWordUp, kControlWordDown and kControlWordChop).
DoubleResult RoundToIntegral(uint64_t x, uint16_t controlWord);

// The 10-byte routines, also under kControlWordNearest: the 53-bit precision
// control rounds every arithmetic result to 53 bits, in the 15-bit exponent
// range. ExtendedToLong rounds to nearest, ties to even.
ExtendedResult DoubleToExtended(uint64_t x);
DoubleResult ExtendedToDouble(const ExtendedReal& x);
ExtendedResult ExtendedMultiply(const ExtendedReal& a, const ExtendedReal& b);
ExtendedResult ExtendedDivide(const ExtendedReal& a, const ExtendedReal& b);
ExtendedResult ExtendedAdd(const ExtendedReal& a, const ExtendedReal& b);
ExtendedResult ExtendedSubtract(const ExtendedReal& a, const ExtendedReal& b);
ExtendedResult ExtendedRoundToInteger(const ExtendedReal& x);
LongResult ExtendedToLong(const ExtendedReal& x);
ExtendedReal LongToExtended(int32_t n);
// Square root of the magnitude.
ExtendedResult ExtendedSquareRoot(const ExtendedReal& x);
ExtendedResult ExtendedTimesTen(const ExtendedReal& x);

}  // namespace zel::engine::x87
