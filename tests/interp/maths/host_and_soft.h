// The maths differential tests' procedure: a function's outcomes over a set
// of arguments with the host long double path open, and again with it closed
// by another rounding mode (the soft 10-byte routines then run).
#pragma once

#include <cfenv>
#include <cstdint>
#include <utility>
#include <vector>

#include "interp/engine/float_core.h"
#include "interp/interp.h"
#include "interp/traps.h"

namespace mathstest {

// The result's bits, or the error the call raised (both paths must raise the
// same).
using Outcome = std::pair<uint64_t, int>;
inline Outcome Evaluate(uint64_t (*f)(zel::Interp&, uint64_t), zel::Interp& z, uint64_t x) {
  try {
    return {f(z, x), 0};
  } catch (const zel::ErrorTrapJump& jump) {
    return {0, jump.error};
  }
}

struct HostAndSoft {
  std::vector<Outcome> host;
  std::vector<Outcome> soft;
  bool roundingSet = false;  // the other rounding mode could be set
  bool closed = false;       // and it closed the host path
};

inline HostAndSoft EvaluateBothWays(uint64_t (*f)(zel::Interp&, uint64_t), zel::Interp& z,
                                    const std::vector<uint64_t>& xs) {
  HostAndSoft r;
  r.host.reserve(xs.size());
  for (uint64_t x : xs) r.host.push_back(Evaluate(f, z, x));
  const int saved = std::fegetround();
  r.roundingSet = std::fesetround(FE_TOWARDZERO) == 0;
  r.closed = !zel::engine::fast::Available();
  r.soft.reserve(xs.size());
  for (uint64_t x : xs) r.soft.push_back(Evaluate(f, z, x));
  std::fesetround(saved);
  return r;
}

}  // namespace mathstest
