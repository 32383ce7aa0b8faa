// The handlers of the forms only the line optimiser writes: 90/91 (add or
// subtract 1.0), 102/103 (times or divided by 2 through the exponent) and 327
// (print a string literal).
#include "interp/engine/optimised_forms.h"

#include "interp/engine/engine.h"
#include "interp/engine/float_core.h"
#include "interp/interp.h"

namespace zel::engine {

namespace {

constexpr uint64_t kMinusOne = 0xBFF0000000000000;
constexpr uint64_t kTwo = 0x4000000000000000;
constexpr uint64_t kExponentUnit = uint64_t{1} << 52;

// The operand-skipping handler every word starts with.
Handler gSkipHandler = nullptr;

// The call-free sum first; an error or an 87 build goes the raising way.
template <uint64_t kAddend>
[[gnu::noinline]] void AddConstantThrough(Engine& e) {
  Interp& z = e.Z();
  e.ops.Replace([&z](uint64_t a) { return DoubleAdd(z, a, kAddend); });
}
template <uint64_t kAddend>
void AddConstant(Engine& e) {
  if (uint64_t* s = e.ops.TopEntries(1)) {
    uint64_t r;
    if (hot::Add(s[0], kAddend, r)) {
      s[0] = r;
      return;
    }
  }
  AddConstantThrough<kAddend>(e);
}

// Zero stays; an exponent that would leave the normal range goes through the
// double operator, which gives the same result and raises the same errors.
void Twice(Engine& e) {
  Interp& z = e.Z();
  e.ops.Replace([&z](uint64_t a) {
    const uint64_t exponent = (a >> 52) & 0x7FF;
    if (exponent == 0) return a;
    if (exponent < 0x7FE) return a + kExponentUnit;
    return DoubleMultiply(z, a, kTwo);
  });
}
void Half(Engine& e) {
  Interp& z = e.Z();
  e.ops.Replace([&z](uint64_t a) {
    const uint64_t exponent = (a >> 52) & 0x7FF;
    if (exponent == 0) return a;
    if (exponent > 1 && exponent < 0x7FF) return a - kExponentUnit;
    return DoubleDivide(z, a, kTwo);
  });
}

// The literal is pushed and printed by the handlers of 404 and 405.
void PrintLiteral(Engine& e) {
  e.HandlerOf(e.HandlerWordOfToken(404))(e);
  e.HandlerOf(e.HandlerWordOfToken(405))(e);
}

}  // namespace

void RegisterOptimisedFormHandlers(Engine& e) {
  // Token 1 gets its handler only later: now it has the skipping one.
  gSkipHandler = e.HandlerOf(e.HandlerWordOfToken(1));
  e.RegisterToken(90, &AddConstant<kDoubleOne>);
  e.RegisterToken(91, &AddConstant<kMinusOne>);
  e.RegisterToken(102, &Twice);
  e.RegisterToken(103, &Half);
  e.RegisterToken(327, &PrintLiteral);
}

bool TokenRuns(const Engine& e, uint16_t token) {
  Handler h = e.HandlerOf(e.HandlerWordOfToken(token));
  return h != nullptr && h != gSkipHandler;
}

}  // namespace zel::engine
