// Checks source lines with the interpreter's optimiser and gives the code back
// as token numbers; and code notation helpers for hand-built buffers.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "interp/engine/optimised_forms.h"
#include "interp/store/optimiser.h"
#include "tests/interp/support/checker_fixture.h"

namespace optimisertest {

class OptimiserTest : public checkertest::CheckerTest {
 public:
  zel::store::CheckerOptions Optimising() {
    zel::store::CheckerOptions options;
    options.optimiseLine = [this](std::span<uint16_t> code) {
      zel::store::OptimiseTokenCode(code, [this](uint16_t t) { return zel::engine::TokenRuns(z.engine, t); });
    };
    return options;
  }
  // The optimised token code of a line checked on a fresh program.
  std::vector<uint16_t> Optimised(const std::string& line) {
    Reset();
    Outcome o = Check(line, Optimising());
    EXPECT_TRUE(o.ok) << line;
    return o.code;
  }
  std::vector<uint16_t> Plain(const std::string& line) {
    Reset();
    Outcome o = Check(line);
    EXPECT_TRUE(o.ok) << line;
    return o.code;
  }
};

inline std::string Show(const std::vector<uint16_t>& code) {
  std::string s;
  for (uint16_t w : code) s += std::to_string(w) + " ";
  if (!s.empty()) s.pop_back();
  return s;
}

inline std::vector<uint16_t> D(double v) {
  auto b = std::bit_cast<uint64_t>(v);
  return {3, static_cast<uint16_t>(b), static_cast<uint16_t>(b >> 16), static_cast<uint16_t>(b >> 32),
          static_cast<uint16_t>(b >> 48)};
}
inline std::vector<uint16_t> L(int32_t v) {
  auto u = static_cast<uint32_t>(v);
  return {4, static_cast<uint16_t>(u), static_cast<uint16_t>(u >> 16)};
}

}  // namespace optimisertest
